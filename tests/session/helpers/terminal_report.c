/* Reports how the process is connected: its open descriptors, whether each
   is the terminal of standard input, whether it leads its session, and
   whether that terminal is its controlling terminal (tty_nr in
   /proc/self/stat). */
#include <dirent.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

int main(void)
{
    struct stat terminal;
    if (fstat(0, &terminal) != 0) {
        return 1;
    }
    char descriptors[256] = "";
    int allTerminal = 1;
    DIR *folder = opendir("/proc/self/fd");
    const int own = dirfd(folder);
    struct dirent *entry;
    while ((entry = readdir(folder)) != NULL) {
        if (entry->d_name[0] == '.' || atoi(entry->d_name) == own) {
            continue;
        }
        struct stat open;
        if (fstat(atoi(entry->d_name), &open) != 0 || open.st_rdev != terminal.st_rdev) {
            allTerminal = 0;
        }
        strncat(descriptors, entry->d_name, sizeof descriptors - strlen(descriptors) - 2);
        strcat(descriptors, ",");
    }
    closedir(folder);

    char line[1024] = "";
    FILE *stat = fopen("/proc/self/stat", "r");
    if (stat == NULL || fgets(line, sizeof line, stat) == NULL) {
        return 1;
    }
    fclose(stat);
    /* Fields after "(comm)": state ppid pgrp session tty_nr ... */
    char state;
    int parent, group, session;
    unsigned long ttyNumber;
    if (sscanf(strrchr(line, ')') + 2, "%c %d %d %d %lu", &state, &parent, &group, &session, &ttyNumber) != 5) {
        return 1;
    }
    printf("descriptors=%s terminal=%s leader=%s controlling=%s isatty=%d\n", descriptors,
           allTerminal ? "all" : "not-all", session == getpid() ? "yes" : "no",
           ttyNumber == (unsigned long)terminal.st_rdev ? "yes" : "no", isatty(0));
    return 0;
}
