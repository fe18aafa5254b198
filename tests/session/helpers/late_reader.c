/* Reads nothing until a byte arrives on the FIFO named by argv[1] (at once
   without one), then answers every line of standard input with
   "got:<line>" until its end. On a terminal it turns the echo off first, so
   that the echo of input still arriving cannot land inside an answer. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    struct termios settings;
    if (tcgetattr(STDIN_FILENO, &settings) == 0) {
        settings.c_lflag &= ~(tcflag_t)ECHO;
        tcsetattr(STDIN_FILENO, TCSANOW, &settings);
    }
    if (argc > 1) {
        char start;
        const int fifo = open(argv[1], O_RDONLY);
        if (fifo < 0 || read(fifo, &start, 1) != 1) {
            return 2;
        }
        close(fifo);
    }
    char *line = NULL;
    size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&line, &capacity, stdin)) > 0) {
        printf("got:%s", line);
        fflush(stdout);
    }
    free(line);
    return 0;
}
