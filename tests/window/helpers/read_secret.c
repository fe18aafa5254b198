/* Asks for a secret as sudo and ssh do: echo off on its terminal, one line
 * read, echo back on. It prints only the secret's length, so a test can see
 * that the secret arrived without the secret showing anywhere. */
#include <stdio.h>
#include <string.h>
#include <termios.h>
#include <unistd.h>

int main(void)
{
    struct termios saved;
    if (tcgetattr(STDIN_FILENO, &saved) != 0) {
        perror("tcgetattr");
        return 2;
    }
    struct termios quiet = saved;
    quiet.c_lflag &= ~(tcflag_t)(ECHO | ECHONL);
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) != 0) {
        perror("tcsetattr");
        return 2;
    }
    fputs("Secret: ", stdout);
    fflush(stdout);
    char line[512];
    const char *got = fgets(line, sizeof line, stdin);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    if (got == NULL) {
        puts("\nno secret");
        return 1;
    }
    printf("\nsecret of %zu bytes\n", strcspn(line, "\n"));
    return 0;
}
