/* Runs commands many times, each as a fresh process with no controlling terminal, and reports
 * for each command the median wall time of fork + exec + wait and the peak resident set size.
 *
 *   spawn [-n RUNS] [-w WARMUP] [-i INPUT] [-c SOURCE:TARGET] [-x] COMMAND... [::: COMMAND...]...
 *
 * Every run: the child calls setsid() (so it has no controlling terminal), takes INPUT (default
 * /dev/null, opened anew for each run) as standard input and /dev/null as standard output and
 * standard error, and execs the command with this process's environment. The commands take turns
 * run by run, so that a drift of the machine's speed reaches them alike. With -c, SOURCE is copied
 * over TARGET and synced before every run, outside the timed part. With -x the runs are untimed
 * (WARMUP and RUNS are ignored, each command runs once) and only the exit status is reported: for
 * running a command under an instrumenting tool.
 *
 * One line per command on standard output:
 *   median_ns=N min_ns=N max_ns=N maxrss_kib=N failed=N status=N
 * failed counts the runs that did not exit with status 0; status is the last run's exit status
 * (128 + signal number when killed by a signal).
 *
 * The peak resident set size is ru_maxrss from wait4() of each run, the largest over the runs. The
 * kernel counts the forked child's memory before exec in it, which is why this program is kept
 * small and is linked statically where the C library allows.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#define MAX_COMMANDS 8
#define MAX_RUNS 100000

struct command {
  char** argv;
  long long* times;
  long maxrss;
  int failed;
  int status;
};

static const char* input_path = "/dev/null";
static const char* copy_source;
static const char* copy_target;

static void die(const char* what) {
  fprintf(stderr, "spawn: %s: %s\n", what, strerror(errno));
  exit(2);
}

static void copy_file(void) {
  static char buffer[1 << 16];
  const int in = open(copy_source, O_RDONLY | O_CLOEXEC);
  if (in < 0) die(copy_source);
  const int out = open(copy_target, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) die(copy_target);
  for (;;) {
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) die(copy_source);
    if (got == 0) break;
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = write(out, buffer + done, (size_t)(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) die(copy_target);
      done += put;
    }
  }
  /* Synced here, so that the run's own sync does not write the copy. */
  if (fsync(out) != 0) die(copy_target);
  close(in);
  close(out);
}

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

/* One run; returns its wall time in nanoseconds. */
static long long run_once(struct command* c) {
  if (copy_source != NULL) copy_file();
  const long long start = now_ns();
  const pid_t pid = fork();
  if (pid < 0) die("fork");
  if (pid == 0) {
    if (setsid() < 0) _exit(126);
    const int in = open(input_path, O_RDONLY);
    const int null = open("/dev/null", O_WRONLY);
    if (in < 0 || null < 0) _exit(126);
    if (dup2(in, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) _exit(126);
    if (in > 2) close(in);
    if (null > 2) close(null);
    execvp(c->argv[0], c->argv);
    _exit(127);
  }
  int status;
  struct rusage usage;
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) die("wait4");
  }
  const long long elapsed = now_ns() - start;
  if (usage.ru_maxrss > c->maxrss) c->maxrss = usage.ru_maxrss;
  c->status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (c->status != 0) ++c->failed;
  return elapsed;
}

static int compare(const void* a, const void* b) {
  const long long x = *(const long long*)a;
  const long long y = *(const long long*)b;
  return (x > y) - (x < y);
}

static void usage(void) {
  fputs("usage: spawn [-n RUNS] [-w WARMUP] [-i INPUT] [-c SOURCE:TARGET] [-x] COMMAND..."
        " [::: COMMAND...]...\n",
        stderr);
  exit(2);
}

int main(int argc, char** argv) {
  int runs = 200;
  int warmup = 10;
  int untimed = 0;
  int option;
  while ((option = getopt(argc, argv, "+n:w:i:c:x")) != -1) {
    switch (option) {
      case 'n':
        runs = atoi(optarg);
        break;
      case 'w':
        warmup = atoi(optarg);
        break;
      case 'i':
        input_path = optarg;
        break;
      case 'c': {
        char* colon = strchr(optarg, ':');
        if (colon == NULL) usage();
        *colon = '\0';
        copy_source = optarg;
        copy_target = colon + 1;
        break;
      }
      case 'x':
        untimed = 1;
        break;
      default:
        usage();
    }
  }
  if (untimed) {
    runs = 1;
    warmup = 0;
  }
  if (runs < 1 || runs > MAX_RUNS || warmup < 0 || optind >= argc) usage();

  struct command commands[MAX_COMMANDS];
  int count = 0;
  for (int i = optind; i < argc;) {
    if (count == MAX_COMMANDS) usage();
    struct command* c = &commands[count++];
    memset(c, 0, sizeof *c);
    c->argv = &argv[i];
    while (i < argc && strcmp(argv[i], ":::") != 0) ++i;
    if (&argv[i] == c->argv) usage();
    if (i < argc) argv[i++] = NULL;
    c->times = malloc(sizeof(long long) * (size_t)runs);
    if (c->times == NULL) die("malloc");
  }

  for (int r = 0; r < warmup; ++r) {
    for (int k = 0; k < count; ++k) run_once(&commands[k]);
  }
  for (int k = 0; k < count; ++k) commands[k].failed = 0;
  for (int r = 0; r < runs; ++r) {
    for (int k = 0; k < count; ++k) commands[k].times[r] = run_once(&commands[k]);
  }

  for (int k = 0; k < count; ++k) {
    struct command* c = &commands[k];
    qsort(c->times, (size_t)runs, sizeof c->times[0], compare);
    const long long median =
        runs % 2 ? c->times[runs / 2] : (c->times[runs / 2 - 1] + c->times[runs / 2]) / 2;
    printf("median_ns=%lld min_ns=%lld max_ns=%lld maxrss_kib=%ld failed=%d status=%d\n", median,
           c->times[0], c->times[runs - 1], c->maxrss, c->failed, c->status);
  }
  return 0;
}
