/* Reads one line as a program that sets the terminal's mode itself would:
 * terminal_mode echo|noecho line|chars [leave|leave-later]
 * "noecho line" is a password reader, "noecho chars" a line editor such as
 * readline. It prints "mode ready", reads bytes up to a line feed and prints
 * how many it got, then puts the mode back. With "leave" it sets the mode
 * and exits at once without putting it back, as a crashed program would;
 * "leave-later" waits a moment first, so that it is seen holding the
 * terminal. */
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        fputs("usage: terminal_mode echo|noecho line|chars [leave|leave-later]\n", stderr);
        return 2;
    }
    struct termios saved;
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
        perror("tcgetattr");
        return 2;
    }
    struct termios mode = saved;
    if (strcmp(argv[1], "noecho") == 0) {
        mode.c_lflag &= ~(tcflag_t)ECHO;
    } else {
        mode.c_lflag |= ECHO;
    }
    if (strcmp(argv[2], "chars") == 0) {
        mode.c_lflag &= ~(tcflag_t)ICANON;
        mode.c_cc[VMIN] = 1;
        mode.c_cc[VTIME] = 0;
    } else {
        mode.c_lflag |= ICANON;
    }
    if (tcsetattr(STDIN_FILENO, TCSANOW, &mode) != 0) {
        perror("tcsetattr");
        return 2;
    }
    if (argc > 3) {
        if (strcmp(argv[3], "leave-later") == 0) {
            const struct timespec moment = {0, 500 * 1000 * 1000};
            nanosleep(&moment, NULL);
        }
        return 0;
    }
    fputs("mode ready\n", stdout);
    fflush(stdout);
    size_t count = 0;
    char c = 0;
    while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
        ++count;
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    printf("got %zu bytes\n", count);
    return 0;
}
