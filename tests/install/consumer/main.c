/* A program outside the project: the header alone must be enough. */
#include <stdio.h>
#include <velk_api.h>

int main(void) {
    VelkBoard *board = NULL;
    VelkStatus status = VELK_open(&board, "no-such-board");
    printf("status %u, handle %s\n", (unsigned)status, board ? "set" : "none");
    return board == NULL ? 0 : 1;
}
