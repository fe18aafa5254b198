/* Starts a grandchild that keeps standard output (and error) open for a
   while, then ends at once itself without writing anything. */
#include <unistd.h>

int main(void)
{
    pid_t pid = fork();
    if (pid == 0) {
        sleep(3);
        _exit(0);
    }
    return pid > 0 ? 0 : 1;
}
