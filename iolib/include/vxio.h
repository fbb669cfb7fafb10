/*
 * vxio — Modbus master library for the VX-742 relay.
 *
 * One link at a time: a serial port (RTU or ASCII framing) or a Modbus TCP
 * connection. Requests may come from any number of threads; the library
 * serialises them (one request and its answer at a time) and never repeats a
 * request itself. All results are plain integers; nothing is logged.
 *
 * Strings are zero-terminated UTF-16. Integers are 32-bit.
 */
#ifndef VXIO_H
#define VXIO_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(VXIO_BUILDING)
#define VXIO_API __attribute__((visibility("default")))
#else
#define VXIO_API
#endif

#ifndef __cplusplus
#include <uchar.h>
#endif

/* Result codes. Success is 0 (open/setup/close), 1 (write) or the byte count (read). */
#define IO_OK 0
#define IO_ERR_OPEN (-1)        /* no port name / port cannot be opened / port not open */
#define IO_ERR_SETUP (-2)       /* a port configuration step failed */
#define IO_ERR_SOCKET (-3)      /* no address given, or the socket cannot be created */
#define IO_ERR_CONNECT (-4)     /* socket option failed, connection refused or failed */
#define IO_ERR_SIZE (-7)        /* port name too long; response data do not fit the buffer */
#define IO_ERR_NETINIT (-8)     /* network subsystem or receive thread cannot start */
#define IO_ERR_IO (-100)        /* no link open / nothing bound; port read or write failed */
#define IO_ERR_TIMEOUT (-102)   /* no complete response within the time-out */
#define IO_ERR_EXCEPTION (-103) /* exception response; see MODBUS_GetDeviceError */
#define IO_ERR_CHECKSUM (-104)  /* bad CRC (RTU) or LRC (ASCII) */
#define IO_ERR_FRAME (-105)     /* other unit, unexpected function or wrong length */
#define IO_ERR_NOT_OPEN (-106)  /* no open port or socket; TCP send failed; closed while queued */
#define IO_ERR_ECHO (-107)      /* write confirmation does not repeat the request */
#define IO_ERR_OVERFLOW (-108)  /* response would overflow the 1024-byte buffer */

/* The version this header describes; a program refuses a library that reports another. */
#define VXIO_VERSION 22

/* Returns the library version, 22. */
VXIO_API int DLL_GetVersion(void);

/* 0 = RTU, 1 = ASCII; used by the next COM_Open. Returns 1, or 0 (mode kept) for mode > 1. */
VXIO_API int DLL_SetIOMode(unsigned mode);

/* Response time-out in ms for every later request (default 100). 0 still sends and looks once. */
VXIO_API void DLL_SetIOTimeout(unsigned milliseconds);

/* Count of failed requests since the serial port was opened (TCP leaves it alone). */
VXIO_API unsigned DLL_GetUserFlag(void);
VXIO_API void DLL_SetUserFlag(unsigned value);

/* Exception code of the last exception response; 0 after any other outcome. */
VXIO_API unsigned MODBUS_GetDeviceError(void);

/*
 * Serial port. Name: "/dev/ttyUSB0" used as is; "ttyUSB0" looked up under /dev;
 * "COMn" maps to /dev/ttyS(n-1). The port is taken for exclusive use; its line settings are given
 * back as they were when it closes.
 * COM_Open: closes an open port first; resets the user flag; binds RTU or ASCII framing by the mode.
 *   0, -1 (null name, absent or unusable port, or a device that is no terminal),
 *   -7 (name over 249 characters).
 * COM_Setup(speed 0=9600 1=19200, bits 0..3=5..8, parity 0 none 1 odd 2 even, stop 0=1 1=1.5 2=2):
 *   0, -1 (no port open), -2 (configuration failed; the port stays open).
 * COM_Close: always 0. COM_IsOpen: 1 or 0.
 * Late answers: serial frames carry no request id, so after a request that got no whole answer the
 *   next request waits (reading and discarding) until that answer can no longer come: 2.5 time-outs
 *   after the failed request went out, plus about 7 ms of slack (the line's end-of-frame silence and
 *   5 ms for either end waking late). An answer up to 2.5 time-outs late is therefore never taken for
 *   another request's, and a failed request to a silent device costs about 2.5 time-outs (257 ms at
 *   100 ms). Once the device has been seen answering late (heard during such a wait, or an answer
 *   that may have been an earlier request's; followed up to 1 s, or 4 time-outs when longer), the wait
 *   after a failure is at least 1.25 times that lateness, so at most the first late answer on a port
 *   can pass for another request's. What a port owes and how late its device is survive COM_Close and
 *   COM_Open of the same device node within the process. Successful requests wait for nothing
 *   more than, in RTU framing, the end-of-frame silence (3.5 characters, 1.75 ms above 19200 bit/s)
 *   after the last byte heard, so that every unit on a shared line sees the answer before end.
 */
VXIO_API int COM_Open(const char16_t* name);
VXIO_API int COM_Setup(unsigned speed, unsigned bits, unsigned parity, unsigned stop);
VXIO_API int COM_Close(void);
VXIO_API int COM_IsOpen(void);

/*
 * Modbus TCP to a dotted IPv4 address (no name lookup); the low 16 bits of port are used.
 * TCP_Open: closes an open TCP link first; leaves the user flag alone. The connect waits up to 5 s
 *   for the peer (a dropped first attempt is retried by the system within that time), independent of
 *   the 1 s send time-out.
 *   0, -3 (null address / no socket), -4 (option, address or connect failed or took over 5 s),
 *   -8 (receive thread). After -4 or -8 the socket stays recorded (TCP_IsOpen 1, requests -100)
 *   until TCP_Close or the next TCP_Open.
 * TCP_Close: always 0. TCP_IsOpen: 1 or 0. A link whose send fails closes itself (the request and
 * those queued behind it return -106); a peer that hangs up makes requests time out until a send
 * fails.
 */
VXIO_API int TCP_Open(const char16_t* address, unsigned port);
VXIO_API int TCP_Close(void);
VXIO_API int TCP_IsOpen(void);

/*
 * Function 03: reads count registers from reg of unit into data (high byte first); size is the
 * capacity of data. Returns the byte count of the response (not compared with count), or -7 when
 * it does not fit (a serial link needs a byte count below size, TCP accepts an exact fit; a null
 * data takes nothing), -100, -102 .. -108.
 * Requests may come from any thread; they run one at a time, in the order they were called: a request
 * waits at most for the exchange in progress and those called before it. (Five reads and five writes
 * at most queue for the link; a sixth of a kind waits, in order too, until one of its kind is done.)
 * A failure adds 1 to the user flag (except -100 for a link that is not open, and -106 for a request
 * sent away by a close).
 * Closing the link while requests wait for it: the exchange in progress runs to its end (the close
 * waits for it), every waiting request returns -106 at once without being sent, and requests called
 * after the close return -100.
 */
VXIO_API int MODBUS_Read03(unsigned unit, unsigned reg, unsigned count, unsigned char* data, unsigned size);

/*
 * Function 06: writes the low 16 bits of *value, which is only read. Returns 1 once the device's
 * confirmation repeats the request, or -100 (also for a null value), -102 .. -108. In ASCII framing
 * a value outside 0..65535 is never confirmed (-107).
 */
VXIO_API int MODBUS_Write06(unsigned unit, unsigned reg, int* value);

#ifdef __cplusplus
}
#endif

#endif /* VXIO_H */
