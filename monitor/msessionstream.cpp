// The connection side of a monitor session: stepwise reads over a non-blocking socket.
#include "msessionstream.h"

#include "env.h"
#include "sio.h"
#include "socket_io.h"

MSessionStream::MSessionStream(int block_size)
    : block_size_(block_size), device_(nullptr), stream_(nullptr), wanted_(0), starved_(0) {}

MSessionStream::~MSessionStream() { Close(); }

void MSessionStream::Attach(IO* device) {
  Close();
  device_ = device;
  stream_ = new FSIO(device, block_size_);
  device->set_nonblocking(true);  // a failure stays in the device
  wanted_ = 0;
  starved_ = 0;
}

void MSessionStream::Close() {
  delete stream_;  // deletes the device too
  stream_ = nullptr;
  device_ = nullptr;
}

void MSessionStream::TakeOver(MSessionStream& other) {
  if (&other == this) return;
  Close();
  device_ = other.device_;
  stream_ = other.stream_;
  wanted_ = other.wanted_;
  starved_ = other.starved_;
  other.device_ = nullptr;
  other.stream_ = nullptr;
}

int MSessionStream::Fd() const { return device_ ? device_->filenum() : -1; }

MResult MSessionStream::Write(const unsigned char* bytes, int n) {
  if (!device_) return MR_WRITE_FAILED;
  return device_->write(bytes, n) == -1 ? MR_WRITE_FAILED : MR_OK;
}

MStepOutcome MSessionStream::Next(int bytes, unsigned char*& data, int& n) {
  data = nullptr;
  n = 0;
  if (!stream_) return MSO_CLOSED;
  if (bytes != kBytesFromPrevious) wanted_ = bytes;
  if (wanted_ != 0) {
    n = wanted_;
    char* p = stream_->read_alloc(n);
    if (!p) {
      n = 0;
      return MSO_CLOSED;
    }
    if (n < wanted_) {
      // The server closed the connection in the middle of a message: nothing more will
      // come, so waiting for the rest would never end.
      if (stream_->eof()) {
        stream_->read_free(p);
        n = 0;
        return MSO_CLOSED;
      }
      stream_->read_undo(p, n);
      n = 0;
      starved_ = 1;
      return MSO_STARVED;
    }
    data = reinterpret_cast<unsigned char*>(p);
  }
  starved_ = 0;
  return MSO_READY;
}

void MSessionStream::Release(unsigned char* data) {
  if (data && stream_) stream_->read_free(data);
}

void MSessionStream::Unread(unsigned char* data, int n) {
  if (!stream_) return;
  int none = 0;
  stream_->read_realloc(data, n, none);
}

void MSessionStream::WaitReadable(Env* env, int timeout_ms) { env->WaitReadable(Fd(), timeout_ms); }
