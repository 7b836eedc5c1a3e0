// The connection side of a monitor session: the socket, the buffered stream over it and the
// byte count the receive machine waits for. Every session reads its messages in steps of
// a known size (a header, then the body the header announces); this class hands out the
// bytes of one step once they have all arrived, gives them back unread while they have
// not, and tells a connection the server closed from one that is merely slow.
#ifndef MONITOR_MSESSIONSTREAM_H
#define MONITOR_MSESSIONSTREAM_H

#include "mresult.h"

class Env;
class FSIO;
class IO;

// A step size that keeps the count the previous step set (SetWanted).
const int kBytesFromPrevious = -1;

// What one read step found.
enum MStepOutcome {
  MSO_READY,    // the step's bytes are there (none for a zero-byte step)
  MSO_STARVED,  // not all of them yet: they stay unread for the next step
  MSO_CLOSED,   // the connection is closed, failed or absent: nothing more will come
};
// A close is seen once a read finds the end: the step that takes up the last bytes of an
// incomplete message may still report MSO_STARVED, the next one reports MSO_CLOSED.

class MSessionStream {
 public:
  // A closed stream; block_size is the buffer block size of the streams it opens.
  explicit MSessionStream(int block_size);
  // Closes the stream (and the device).
  ~MSessionStream();

  // Takes an already connected device (owned from here), makes it non-blocking (a failure
  // stays in the device) and starts with no count and no starvation. An open stream is
  // closed first.
  void Attach(IO* device);
  // Destroys the stream and the device. The count and the starvation flag are kept.
  void Close();
  // Moves other's device, stream, count and starvation here; other is left closed, so
  // destroying it does not close the connection. What this stream held is closed first.
  void TakeOver(MSessionStream& other);

  int IsOpen() const { return stream_ != nullptr; }
  // The device's descriptor; -1 without a device.
  int Fd() const;

  // Writes all n bytes to the device. MR_OK, or MR_WRITE_FAILED when the write fails or
  // there is no device.
  MResult Write(const unsigned char* bytes, int n);

  // One step of `bytes` bytes (kBytesFromPrevious: the count SetWanted left). On MSO_READY
  // data and n are the step's bytes (null and 0 for a zero-byte step), to be given back
  // with Release; on any other outcome data is null.
  MStepOutcome Next(int bytes, unsigned char*& data, int& n);
  // Gives back the bytes of a step. Null does nothing.
  void Release(unsigned char* data);
  // Gives the first n bytes of the current step back as unread, so the next step reads
  // them again.
  void Unread(unsigned char* data, int n);

  // The byte count of the next kBytesFromPrevious step.
  void SetWanted(int n) { wanted_ = n; }
  // 1 when the last step found its bytes incomplete.
  int Starved() const { return starved_; }
  // 1 when the stream is open and the last step made progress: more may be buffered
  // already, so waiting is not needed.
  int MayHaveMore() const { return stream_ != nullptr && !starved_; }
  // 1 when there is a descriptor to wait on.
  int CanWait() const { return stream_ != nullptr && Fd() >= 0; }
  // Waits at most timeout_ms for the descriptor to become readable.
  void WaitReadable(Env* env, int timeout_ms);

 private:
  int block_size_;
  IO* device_;    // owned through stream_
  FSIO* stream_;  // owned; owns device_
  int wanted_;
  int starved_;

  MSessionStream(const MSessionStream&) = delete;
  MSessionStream& operator=(const MSessionStream&) = delete;
};

#endif
