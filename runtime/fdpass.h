// Passing an open descriptor over a Unix-domain stream socket.
//
// Message: 2 bytes, byte 0 = 0, byte 1 = status. Status 0 carries one descriptor as access
// rights (SCM_RIGHTS); a non-zero status carries none and reports an error to the receiver.
#ifndef RUNTIME_FDPASS_H
#define RUNTIME_FDPASS_H

// descriptor >= 0: sends it with status 0. descriptor < 0: sends status (-descriptor) & 0xff,
// or 1 when that byte is 0. Returns 0 when both bytes went out, -1 otherwise. The caller keeps
// (and closes) its descriptor.
int send_connection(int socket, int descriptor);

// Receives until the 2-byte trailer arrives. Returns the passed descriptor (the caller owns
// it), the negative status the sender reported, or -1 (peer closed, receive error - printed
// with perror("recvmsg") -, or a malformed message).
int recv_connection(int socket);

#endif
