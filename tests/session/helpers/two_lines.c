/* Prints a line, waits for a byte on the FIFO named by argv[1], prints
   another, through stdio and without flushing: only a terminal makes stdout
   line-buffered. */
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    printf("first line\n");
    char start;
    const int fifo = argc > 1 ? open(argv[1], O_RDONLY) : -1;
    if (fifo < 0 || read(fifo, &start, 1) != 1) {
        return 2;
    }
    printf("second line\n");
    return 0;
}
