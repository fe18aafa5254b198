/* Reads one line as a program that sets the terminal's mode itself would:
 * terminal_mode echo|noecho line|chars [leave|leave-after-a-line]
 * "noecho line" is a password reader, "noecho chars" a line editor such as
 * readline. It prints "mode ready", reads bytes up to a line feed and prints
 * how many it got, then puts the mode back. With "leave" it sets the mode
 * and exits at once without putting it back, as a crashed program would;
 * "leave-after-a-line" prints "mode ready" and reads a line first, so that a
 * test can see it holding the terminal before it goes. */
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc < 3) {
        fputs("usage: terminal_mode echo|noecho line|chars [leave|leave-after-a-line]\n", stderr);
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
    const int leave = argc > 3;
    if (leave && strcmp(argv[3], "leave-after-a-line") != 0) {
        return 0;
    }
    fputs("mode ready\n", stdout);
    fflush(stdout);
    size_t count = 0;
    char c = 0;
    while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
        ++count;
    }
    if (leave) {
        return 0;
    }
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    printf("got %zu bytes\n", count);
    return 0;
}
