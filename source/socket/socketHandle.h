// One owned socket descriptor, closed when its handle dies or is reset. Move-only, so exactly one
// owner closes it. Another thread blocked on the descriptor is woken with shutdownBoth(), and the
// descriptor is closed only after that thread has been joined, so no call ever meets a closed
// (or reused) descriptor.
#pragma once

class SocketHandle {
public:
   SocketHandle() = default;
   explicit SocketHandle(int fd) : mFd(fd) {}
   ~SocketHandle() { reset(); }
   SocketHandle(SocketHandle&& other) noexcept : mFd(other.release()) {}
   SocketHandle& operator=(SocketHandle&& other) noexcept;
   SocketHandle(const SocketHandle&) = delete;
   SocketHandle& operator=(const SocketHandle&) = delete;

   int get() const { return mFd; }
   bool isValid() const { return mFd >= 0; }
   // Closes the descriptor held (if any) and takes `fd`.
   void reset(int fd = -1);
   int release();

   // Ends both directions without closing: a blocked accept, recv or send returns at once.
   void shutdownBoth() const;
   // Sends the end of stream after everything sent so far; receiving goes on.
   void shutdownSend() const;

private:
   int mFd = -1;
};
