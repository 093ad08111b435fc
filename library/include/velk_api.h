/*
 * velk_api.h - access to the VELK PCI timing board.
 *
 * Every function takes the board handle from VELK_open first, passes records
 * by address and returns a VelkStatus. Records are owned by the caller; an
 * output record is written only when the call returns VELK_SUCCESS, with two
 * exceptions: VELK_peek always writes the value, and the blocks that go to
 * the driver as they are (VELK_getDriver, VELK_getFirmware, VELK_synchControl,
 * VELK_synchStatus) hold whatever the driver wrote into them, even when it
 * then failed. The library keeps no global state (a thread remembers only
 * which of a handle's connections it used last).
 *
 * The device is <dir>/<name>, where <dir> is /dev or $VELK_DEVICE_DIR. A
 * character device is driven with ioctl; a Unix SOCK_SEQPACKET socket is an
 * emulated board (velk-emulator).
 *
 * No call waits for ever on an emulated board: a request that is not
 * answered within its own time-out (for the three waits) plus 5 seconds
 * fails with 14, and so does one whose connection ends. The device is then
 * taken for gone: every later call on the handle fails with 14 at once, so
 * do the calls still in progress on other threads, and VELK_close releases
 * it.
 *
 * Threads: a handle may be used from any number of threads at once. Every
 * call gets its own answer, as each ioctl on the kernel driver does, and a
 * call that waits (VELK_waitHeartbeat, VELK_waitMatch, VELK_waitEvent)
 * holds up no other call on the same handle. On an emulated board each call
 * in progress has a connection of its own: when all of the handle's are
 * busy, the call opens one more, repeating the open request on it, and the
 * handle keeps it until it is closed (as many connections as calls were
 * ever in progress at once). A call that cannot open one fails with 14; one
 * that finds the socket's path naming another board takes the device for
 * gone. What callers must not do, as with a kernel descriptor: call
 * VELK_close while another call on the same handle is in progress or may
 * start, or use a handle after VELK_close returned 0. On an emulated board
 * a close that meets calls in progress ends them (they return 14) and
 * waits for them to return before it releases the handle; a call that
 * starts while the handle is being closed has no such protection.
 */
#ifndef VELK_API_H
#define VELK_API_H

#include <stdint.h>

/* VELK_VERSION_MAJOR, _MINOR, _PATCH and _STRING: the library's version. */
#include "velk_version.h"

#if defined(__GNUC__)
#define VELK_EXPORT __attribute__((visibility("default")))
#else
#define VELK_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Result of every call; callers test only these 8 bits. */
typedef uint8_t VelkStatus;

#define VELK_SUCCESS 0         /* done */
#define VELK_OPEN_FAILED 1     /* the device could not be opened */
#define VELK_NO_MEMORY 2       /* no memory for the board handle */
#define VELK_CLOSE_FAILED 3    /* closing the device failed */
#define VELK_NO_HANDLE 4       /* no board handle was given */
#define VELK_NOT_SUPPORTED 5   /* not available for this board model */
#define VELK_BAD_VALUE 6       /* heartbeat or oscillator value out of range */
#define VELK_BAD_YEAR 7        /* year outside 1990..2999 */
#define VELK_BAD_DAY 8         /* day of year above 366 */
#define VELK_BAD_HOUR 9        /* hours above 23 */
#define VELK_BAD_MINUTE 10     /* minutes above 59 */
#define VELK_BAD_SECOND 11     /* seconds out of range */
#define VELK_BAD_CORRECTION 12 /* propagation delay correction out of range */
#define VELK_NOT_READY 13      /* driver not ready; for the waits, the time-out expired */
#define VELK_REQUEST_FAILED 14 /* the driver request failed */
#define VELK_BUSY 15           /* the driver is busy */

struct VelkDevice; /* the library's open device; opaque */

/* Board handle: allocated by VELK_open, released by VELK_close. */
typedef struct VelkBoard {
    struct VelkDevice *device; /* null: no device (requests fail with 14) */
    uint16_t model;            /* board model code reported at open */
} VelkBoard;

typedef struct VelkTime {
    double secsDouble; /* seconds within the minute, with fraction */
    uint8_t seconds;   /* whole seconds 0..59 */
    uint8_t minutes;   /* 0..59 */
    uint8_t hours;     /* 0..23 */
    uint16_t days;     /* day of year, 1..366 */
    uint16_t year;     /* set-time on models 0x7000/0x7100 only; never written */
    uint16_t extra;    /* bytes 14..15 of the time reply */
} VelkTime;

typedef struct VelkDate {
    uint16_t year;
    uint8_t month;
    uint8_t day;
} VelkDate;

typedef struct VelkHeartbeat {
    uint8_t startOption;   /* 1 immediately, 0 next cycle */
    uint8_t heartbeatType; /* 0xE5 pulse, 0xE7 square; 4 on 0x7000/0x7100 */
    uint8_t clockSelect;   /* 0x7000/0x7100: 0 10 MHz, 1 3 MHz, 2 1 MHz, 3 1 kHz */
    double frequency;      /* hertz */
} VelkHeartbeat;

typedef struct VelkMatch {
    uint8_t matchType; /* 0 start, 1 stop */
    double secsDouble; /* 0 <= seconds < 60 */
    uint8_t minutes;
    uint8_t hours;
    uint16_t days;
} VelkMatch;

typedef struct VelkEvent {
    uint32_t timeout;  /* in: milliseconds */
    double secsDouble; /* out: seconds within the minute */
    uint8_t minutes;
    uint8_t hours;
    uint16_t days;
    uint16_t year;    /* 0x7000/0x7100 only, else 0 */
    uint8_t extra[2]; /* 0x7000/0x7100 only, else 0, 0 */
} VelkEvent;

typedef struct VelkPosition {
    uint16_t degrees; /* 180 and above: south / west, value degrees - 180 */
    float minutes;
} VelkPosition;

typedef struct VelkSatInfo {
    uint8_t tracked; /* satellites tracked */
    uint8_t extra;
} VelkSatInfo;

typedef struct VelkRegister {
    uint16_t offset;
    uint32_t value;
} VelkRegister;

/* Opens <dir>/<deviceName> and asks the board for its model code.
 * *board is set to null first and to the new handle on success.
 * 1: the device could not be opened ("Last error %08x" with the errno on
 * stdout); 2: no memory; 14: the open request failed. */
VELK_EXPORT VelkStatus VELK_open(VelkBoard **board, const char *deviceName);

/* Sends the close request, closes the device, frees the handle. No other
 * call on the handle may be in progress or start meanwhile (see Threads).
 * 4: no handle; 14: the board refused the close request and the handle
 * stays usable; 3: closing the device failed and the handle is kept.
 * When the device itself is gone (the emulated board's connection was
 * closed or reset, or dropped after a request went unanswered; or the
 * driver reports that the device no longer exists) the handle is released
 * all the same and the status is 0: the handle is gone either way, and 0 is
 * the status that tells the caller it no longer owns it. */
VELK_EXPORT VelkStatus VELK_close(VelkBoard *board);

/* Reads the time of year (16-byte request). `year` is left as it was. */
VELK_EXPORT VelkStatus VELK_getTime(VelkBoard *board, VelkTime *time);

/* Sets day, hours, minutes and whole seconds; the year too on 0x7000/0x7100.
 * Checks: days (8), hours (9), minutes (10), seconds (11), year (7). */
VELK_EXPORT VelkStatus VELK_setTime(VelkBoard *board, const VelkTime *time);

/* Sends the caller's 4-byte block; bytes 0..1 hold the year (1990..2999, else 7). */
VELK_EXPORT VelkStatus VELK_setYear(VelkBoard *board, const uint8_t *yearBlock);

/* Reads the calendar date. */
VELK_EXPORT VelkStatus VELK_getDate(VelkBoard *board, VelkDate *date);

/* Programs the heartbeat with the divider of the model family's rule (6 when
 * a range test fails). */
VELK_EXPORT VelkStatus VELK_setHeartbeat(VelkBoard *board, const VelkHeartbeat *heartbeat);

/* Programs the match time, seconds rounded to the microsecond.
 * Checks: days (8), hours (9), minutes (10), seconds (11). */
VELK_EXPORT VelkStatus VELK_setMatchTime(VelkBoard *board, const VelkMatch *match);

/* Waits up to *timeoutMs for the next heartbeat; 13 when it expired. */
VELK_EXPORT VelkStatus VELK_waitHeartbeat(VelkBoard *board, const uint32_t *timeoutMs);

/* Waits up to *timeoutMs for the match; 13 when it expired. */
VELK_EXPORT VelkStatus VELK_waitMatch(VelkBoard *board, const uint32_t *timeoutMs);

/* Takes the oldest time tag from the FIFO, waiting up to event->timeout ms;
 * 13 when it expired. */
VELK_EXPORT VelkStatus VELK_waitEvent(VelkBoard *board, VelkEvent *event);

/* Records a time tag of the board's current time in the FIFO. */
VELK_EXPORT VelkStatus VELK_simEvent(VelkBoard *board);

/* Empties the time-tag FIFO; 5 on models 0x7000/0x7100. */
VELK_EXPORT VelkStatus VELK_flushFIFO(VelkBoard *board);

/* Altitude in metres; 5 on models without a satellite receiver. */
VELK_EXPORT VelkStatus VELK_getAltitude(VelkBoard *board, float *altitude);

/* Latitude; 5 on models without a satellite receiver. */
VELK_EXPORT VelkStatus VELK_getLatitude(VelkBoard *board, VelkPosition *position);

/* Longitude; 5 on models without a satellite receiver. */
VELK_EXPORT VelkStatus VELK_getLongitude(VelkBoard *board, VelkPosition *position);

/* Satellites tracked; 5 on models without a satellite receiver. */
VELK_EXPORT VelkStatus VELK_getSatInfo(VelkBoard *board, VelkSatInfo *info);

/* Sends the 4-byte block (byte 0: 1 synchronize, 0 freewheel); the reply
 * comes back in the block. */
VELK_EXPORT VelkStatus VELK_synchControl(VelkBoard *board, uint8_t *block);

/* Sends the 4-byte block; byte 0 of the reply is non-zero when synchronized. */
VELK_EXPORT VelkStatus VELK_synchStatus(VelkBoard *board, uint8_t *block);

/* Sends the propagation delay correction in microseconds: -999..999 on
 * 0x7000/0x7100, -1000..8999 on the others (else 12). */
VELK_EXPORT VelkStatus VELK_setPropDelayCorr(VelkBoard *board, const int32_t *correction);

/* Sends the 4-byte oscillator block (byte 0: 0..4, else 6); 5 on models
 * other than 0x7000/0x7100. */
VELK_EXPORT VelkStatus VELK_setOscillator(VelkBoard *board, const uint8_t *block);

/* The driver writes its version text into the caller's 7-byte block; the
 * text is not terminated by the library. */
VELK_EXPORT VelkStatus VELK_getDriver(VelkBoard *board, char *version);

/* The driver writes the four firmware version bytes into the block. */
VELK_EXPORT VelkStatus VELK_getFirmware(VelkBoard *board, uint8_t *version);

/* Writes the FPGA version as "%02d-%02d" (at most 7 characters and the NUL)
 * into a buffer of at least 8 bytes; 5 on models without an FPGA version. */
VELK_EXPORT VelkStatus VELK_getFPGA(VelkBoard *board, char *text);

/* Restarts the board's firmware and, after success, waits 10 s for it. */
VELK_EXPORT VelkStatus VELK_resetFirmware(VelkBoard *board);

/* Reads the register at reg->offset into reg->value. The value is written
 * even when the request fails: 0x0000BADF unless the driver wrote it. */
VELK_EXPORT VelkStatus VELK_peek(VelkBoard *board, VelkRegister *reg);

/* Writes reg->value to the register at reg->offset. */
VELK_EXPORT VelkStatus VELK_poke(VelkBoard *board, const VelkRegister *reg);

#ifdef __cplusplus
}
#endif

#endif /* VELK_API_H */
