/*
 * The C side of bench/python_bench.py: opens the board NAME, makes COUNT
 * VELK_getTime calls and prints the median round trip in microseconds, so
 * that the Python package's Board.time() is compared with the C call on the
 * same board.   velk_time_call_loop NAME COUNT
 */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "velk_api.h"

static double nowUs(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec / 1e3;
}

static int ascending(const void *a, const void *b) {
    const double x = *(const double *)a, y = *(const double *)b;
    return (x > y) - (x < y);
}

int main(int argc, char **argv) {
    const long count = argc == 3 ? strtol(argv[2], NULL, 10) : 0;
    if (count < 1) {
        fprintf(stderr, "usage: %s NAME COUNT\n", argv[0]);
        return 2;
    }
    VelkBoard *board = NULL;
    if (VELK_open(&board, argv[1]) != VELK_SUCCESS) {
        fprintf(stderr, "%s: cannot open %s\n", argv[0], argv[1]);
        return 1;
    }
    double *us = malloc(sizeof *us * (size_t)count);
    if (us == NULL) return 1;
    for (long i = 0; i < count; ++i) {
        VelkTime t;
        const double start = nowUs();
        const VelkStatus status = VELK_getTime(board, &t);
        us[i] = nowUs() - start;
        if (status != VELK_SUCCESS) {
            fprintf(stderr, "%s: VELK_getTime failed with status %u\n", argv[0], status);
            return 1;
        }
    }
    qsort(us, (size_t)count, sizeof *us, ascending);
    printf("%.3f\n", us[count / 2]);
    free(us);
    VELK_close(board);
    return 0;
}
