/* Asks for a line with the terminal's echo off, as a password prompt does,
   then tells how long the line was and puts the echo back. */
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

int main(void)
{
    struct termios saved;
    if (tcgetattr(0, &saved) != 0) {
        return 1;
    }
    struct termios quiet = saved;
    quiet.c_lflag &= ~(tcflag_t)ECHO;
    tcsetattr(0, TCSANOW, &quiet);
    printf("secret? ");
    fflush(stdout);
    char line[256];
    const char *got = fgets(line, sizeof line, stdin);
    tcsetattr(0, TCSANOW, &saved);
    printf("\nlength=%zu\n", got ? strcspn(line, "\n") : (size_t)0);
    return 0;
}
