/* board_info: opens a timing board by name and prints its model, time of
 * year and date.
 *
 *   board_info [DEVICE]     (default VELKpci0; directory /dev or $VELK_DEVICE_DIR)
 */
#include <stdio.h>

#include "velk_api.h"

/* A failed open ends the run with 1, as there is no handle to read or close. Later failures only
   set the exit status, so a board that cannot give its time is still asked for its date. */
int main(int argc, char **argv) {
    const char *name = argc > 1 ? argv[1] : "VELKpci0";
    VelkBoard *board = NULL;
    VelkStatus status = VELK_open(&board, name);
    if (status != VELK_SUCCESS) {
        fprintf(stderr, "board_info: cannot open %s: status %u\n", name, (unsigned)status);
        return 1;
    }

    VelkTime time = {0};
    VelkDate date = {0};
    int failed = 0;
    /* The model was stored in the handle by VELK_open, so printing it sends no request. */
    printf("device  %s\nmodel   0x%04X\n", name, (unsigned)board->model);
    status = VELK_getTime(board, &time);
    if (status == VELK_SUCCESS) {
        /* The width of 9 counts the point and six decimals: 5.25 seconds prints as 05.250000. */
        printf("time    day %u %02u:%02u:%09.6f\n", (unsigned)time.days, (unsigned)time.hours, (unsigned)time.minutes,
               time.secsDouble);
    } else {
        fprintf(stderr, "board_info: VELK_getTime failed: status %u\n", (unsigned)status);
        failed = 1;
    }
    status = VELK_getDate(board, &date);
    if (status == VELK_SUCCESS) {
        printf("date    %04u-%02u-%02u\n", (unsigned)date.year, (unsigned)date.month, (unsigned)date.day);
    } else {
        fprintf(stderr, "board_info: VELK_getDate failed: status %u\n", (unsigned)status);
        failed = 1;
    }

    /* Reached after failed reads too; a successful close releases the handle, so board must not be
       used below. */
    status = VELK_close(board);
    if (status != VELK_SUCCESS) {
        fprintf(stderr, "board_info: VELK_close failed: status %u\n", (unsigned)status);
        failed = 1;
    }
    return failed;
}
