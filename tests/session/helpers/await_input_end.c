/* Reads standard input until its end, then creates the file argv[1] and
   ends: the file tells that the child was still alive and saw end of input. */
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    char buffer[256];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
    if (argc > 1) {
        int fd = open(argv[1], O_WRONLY | O_CREAT | O_EXCL, 0600);
        if (fd >= 0) {
            close(fd);
        }
    }
    return 0;
}
