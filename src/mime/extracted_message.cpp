/*
 * Returns a record to its newly created state, so the next extraction into it starts without
 * values from the previous message.
 */
#include "mime/extracted_message.h"

namespace wfmime {

void ExtractedMessage::Reset() {
  size = 0;
  subject.reset();
  date.reset();
  priority.reset();
  reply_to_name.reset();
  reply_to_address.reset();
  content_type.reset();
  content_subtype.reset();
  transfer_encoding.reset();
  message_id.reset();
  from_name.reset();
  from_address.reset();
  headers.reset();
  body_text.reset();
  parts.Clear();
  recipients.Clear();
}

}  // namespace wfmime
