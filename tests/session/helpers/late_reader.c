/* Reads nothing until a byte arrives on the FIFO named by argv[1] (at once
   without one), then answers every line of standard input with
   "got:<line>" until its end. */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv)
{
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
