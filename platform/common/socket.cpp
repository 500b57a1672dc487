// The members of StreamSocket that do not depend on the backend.
#include "platform/socket.h"

namespace platform {

StreamSocket::~StreamSocket() { Close(); }

}  // namespace platform
