/* Writes N bytes (argv[1]) of a repeating, position-revealing pattern to
   standard output in writes of at most M bytes (argv[2], default N), then
   ends. The pattern shows where a byte belongs: lines of 64 letters, byte i
   being 'A' + i % 26, each line ended by a line feed. */
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    long total = argc > 1 ? atol(argv[1]) : 1000;
    long step = argc > 2 ? atol(argv[2]) : total;
    char *bytes = malloc((size_t)total + 1);
    for (long i = 0; i < total; ++i) {
        bytes[i] = (i % 65 == 64) ? '\n' : (char)('A' + i % 26);
    }
    for (long done = 0; done < total;) {
        long size = total - done < step ? total - done : step;
        ssize_t written = write(1, bytes + done, (size_t)size);
        if (written <= 0) {
            return 1;
        }
        done += written;
    }
    free(bytes);
    return 0;
}
