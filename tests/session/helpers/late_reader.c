/* Reads nothing for argv[1] seconds (default 3), then answers every line of
   standard input with "got:<line>" until its end. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    sleep((unsigned)(argc > 1 ? atoi(argv[1]) : 3));
    char *line = NULL;
    size_t capacity = 0;
    ssize_t length;
    while ((length = getline(&line, &capacity, stdin)) > 0) {
        printf("got:%s", line);
        fflush(stdout);
    }
    free(line);
    return 0;
}
