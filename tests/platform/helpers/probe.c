/* Reports how it was started, one "name=value" line each: its arguments
   (arg1=... on), working directory, whether it leads its own session, its
   open descriptors, SIGPIPE's action, blocked signals, what its standard
   input is, and TERM and PROBE_VAR; then "end". The report goes to the file
   named by PROBE_REPORT (appended) or else to standard output.
   Options, after the report: --wait-input reads standard input to its end;
   --exit=N ends with status N. */
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static const char *input_kind(void)
{
    struct stat in, null;
    if (fstat(0, &in) != 0) {
        return "closed";
    }
    if (stat("/dev/null", &null) == 0 && S_ISCHR(in.st_mode) && in.st_rdev == null.st_rdev) {
        return "null";
    }
    return S_ISFIFO(in.st_mode) ? "pipe" : "other";
}

int main(int argc, char **argv)
{
    const char *path = getenv("PROBE_REPORT");
    FILE *out = path ? fopen(path, "a") : stdout;
    if (out == NULL) {
        return 99;
    }
    for (int i = 1; i < argc; ++i) {
        fprintf(out, "arg%d=%s\n", i, argv[i]);
    }
    char cwd[4096];
    fprintf(out, "cwd=%s\n", getcwd(cwd, sizeof cwd) ? cwd : "?");
    fprintf(out, "session_leader=%s\n", getsid(0) == getpid() ? "yes" : "no");

    /* Descriptors other than the report file and the listing's own. */
    fprintf(out, "fds=");
    DIR *fds = opendir("/proc/self/fd");
    int first = 1;
    for (struct dirent *entry; fds && (entry = readdir(fds)) != NULL;) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        int fd = atoi(entry->d_name);
        if (fd == dirfd(fds) || (path && fd == fileno(out))) {
            continue;
        }
        fprintf(out, "%s%d", first ? "" : ",", fd);
        first = 0;
    }
    if (fds) {
        closedir(fds);
    }
    fprintf(out, "\n");

    struct sigaction action;
    sigaction(SIGPIPE, NULL, &action);
    fprintf(out, "sigpipe=%s\n", action.sa_handler == SIG_DFL ? "default"
                                 : action.sa_handler == SIG_IGN ? "ignored" : "caught");
    sigset_t blocked;
    sigprocmask(SIG_BLOCK, NULL, &blocked);
    int any = 0;
    for (int sig = 1; sig < 32; ++sig) {
        any |= sigismember(&blocked, sig);
    }
    fprintf(out, "blocked=%s\n", any ? "some" : "none");
    fprintf(out, "stdin=%s\n", input_kind());
    fprintf(out, "TERM=%s\n", getenv("TERM") ? getenv("TERM") : "(unset)");
    const char *const names[] = {"PROBE_VAR", "PAGER", "GIT_PAGER", "MANPAGER", "SYSTEMD_PAGER"};
    for (size_t i = 0; i < sizeof names / sizeof names[0]; ++i) {
        fprintf(out, "%s=%s\n", names[i], getenv(names[i]) ? getenv(names[i]) : "(unset)");
    }
    fprintf(out, "end\n");
    fflush(out);

    int status = 0;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--wait-input") == 0) {
            char buffer[256];
            while (read(0, buffer, sizeof buffer) > 0) {
            }
        } else if (strncmp(argv[i], "--exit=", 7) == 0) {
            status = atoi(argv[i] + 7);
        }
    }
    return status;
}
