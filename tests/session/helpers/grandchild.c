/* Starts a grandchild that keeps standard output (and error) open until
   its input ends, then ends at once itself without writing anything. */
#include <unistd.h>

int main(void)
{
    pid_t pid = fork();
    if (pid == 0) {
        char byte;
        while (read(STDIN_FILENO, &byte, 1) > 0) {
        }
        _exit(0);
    }
    return pid > 0 ? 0 : 1;
}
