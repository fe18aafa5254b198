/* Writes "abc", a zero byte and "def" in one write, then ends. */
#include <unistd.h>

int main(void)
{
    static const char bytes[] = {'a', 'b', 'c', '\0', 'd', 'e', 'f'};
    return write(1, bytes, sizeof bytes) == (ssize_t)sizeof bytes ? 0 : 1;
}
