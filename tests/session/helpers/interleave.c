/* Writes N lines (argv[1]), alternating between standard output and
   standard error, each line naming its stream and number. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    int lines = argc > 1 ? atoi(argv[1]) : 10;
    for (int i = 0; i < lines; ++i) {
        char line[32];
        int fd = i % 2 == 0 ? 1 : 2;
        int length = snprintf(line, sizeof line, "%s %d\n", fd == 1 ? "out" : "err", i);
        if (write(fd, line, (size_t)length) != length) {
            return 1;
        }
    }
    return 0;
}
