/*
 * Maps an engine event to at most one notification for the owner; a null owner, an unknown event
 * or a fetch without flags sends nothing.
 */
#include "dispatch/status_receiver.h"

#include "imap/envelope_record.h"
#include "imap/imap_client.h"

namespace wfdispatch {

int StatusReceiver(int event, intptr_t value1, intptr_t value2, intptr_t owner) {
  NotificationTarget* target = reinterpret_cast<NotificationTarget*>(owner);
  if (target == nullptr) return 0;
  NotificationRecord record{};
  switch (event) {
    case kImapEventExists:
      // Stored before the send, so a client reading the count while handling the notification sees
      // the new value: value2 = 12 stores 12, then sends {2, 12, 0}.
      target->message_count_.store(static_cast<int32_t>(value2));
      record = {2, value2, 0};
      break;
    case kImapEventRecent:
      target->recent_count_.store(static_cast<int32_t>(value2));
      record = {3, value2, 0};
      break;
    case kImapEventLiteral:
      record = {100, value1, value2};
      break;
    case kImapEventAlert:
      // Only the text's address travels; it must stay valid until SendNotification returns.
      record = {kAlertNotification, value1, 0};
      break;
    case kImapEventExpunge:
      record = {4, 0, value2};
      break;
    case kImapEventFetch: {
      // A FETCH read between commands (or one the fetch receiver passed
      // on): only its flags are news to the client.
      const auto* fetched = reinterpret_cast<const EnvelopeRecord*>(value1);
      if (fetched == nullptr || (fetched->items_present & kItemFlags) == 0) return 0;
      record = {kFlagsNotification, static_cast<intptr_t>(fetched->flags),
                static_cast<intptr_t>(fetched->number)};
      break;
    }
    default:
      return 0;
  }
  target->SendNotification(record);
  return 0;
}

}  // namespace wfdispatch
