#include "source/socket/socketHandle.h"

#include <sys/socket.h>
#include <unistd.h>

SocketHandle& SocketHandle::operator=(SocketHandle&& other) noexcept {
   if (this != &other)
      reset(other.release());
   return *this;
}

void SocketHandle::reset(int fd) {
   if (mFd >= 0)
      ::close(mFd);   // not retried on EINTR: on Linux the descriptor is gone either way
   mFd = fd;
}

int SocketHandle::release() {
   const int fd = mFd;
   mFd = -1;
   return fd;
}

void SocketHandle::shutdownBoth() const {
   if (mFd >= 0)
      ::shutdown(mFd, SHUT_RDWR);
}

void SocketHandle::shutdownSend() const {
   if (mFd >= 0)
      ::shutdown(mFd, SHUT_WR);
}
