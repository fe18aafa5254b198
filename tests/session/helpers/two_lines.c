/* Prints a line, sleeps two seconds, prints another, through stdio and
   without flushing: only a terminal makes stdout line-buffered. */
#include <stdio.h>
#include <unistd.h>

int main(void)
{
    printf("first line\n");
    sleep(2);
    printf("second line\n");
    return 0;
}
