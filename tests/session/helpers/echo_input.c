/* Copies standard input to standard output, unbuffered, until its end. */
#include <unistd.h>

int main(void)
{
    char buffer[256];
    ssize_t got;
    while ((got = read(0, buffer, sizeof buffer)) > 0) {
        if (write(1, buffer, (size_t)got) != got) {
            return 1;
        }
    }
    return 0;
}
