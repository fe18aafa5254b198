/* A program slow to read its input: with its terminal's echo and line mode
 * off, as a line editor has them (so only its own answer shows, and it is no
 * password prompt), it reads nothing until a byte arrives on the FIFO named
 * by its argument, then writes back every line it reads, each marked
 * "got ". */
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    struct termios settings;
    if (tcgetattr(STDIN_FILENO, &settings) == 0) {
        settings.c_lflag &= ~(tcflag_t)(ECHO | ECHONL | ICANON);
        settings.c_cc[VMIN] = 1;
        settings.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &settings);
    }
    puts("reader asleep");
    fflush(stdout);
    char start;
    const int fifo = argc > 1 ? open(argv[1], O_RDONLY) : -1;
    if (fifo < 0 || read(fifo, &start, 1) != 1) {
        return 2;
    }
    close(fifo);
    char line[8192];
    while (fgets(line, sizeof line, stdin) != NULL) {
        fputs("got ", stdout);
        fputs(line, stdout);
        fflush(stdout);
    }
    return 0;
}
