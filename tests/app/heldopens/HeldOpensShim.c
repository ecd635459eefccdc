/* A disk that is slow to open one file, for as long as a test needs it to be: preloaded into the started
   workstation (LD_PRELOAD), it holds every open of the file named by BELVARION_TEST_HELD_OPEN_NAME (the path's last
   components) while the file "hold" of the folder BELVARION_TEST_HELD_OPEN_GATES exists and its text says which
   threads to hold: "*" every thread, "!<prefix>" every thread whose name does not start with the prefix, "<prefix>"
   only those whose name does. Each held open writes a line to standard output when it is held and when it goes on
   (the workstation's log goes there too in self-test mode); none is held longer than two minutes. Nothing else of
   the program is touched. */

#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static atomic_int heldOpens;

static int namesTheFile (const char* path)
{
    const char* wanted = getenv ("BELVARION_TEST_HELD_OPEN_NAME");

    if (path == NULL || wanted == NULL || *wanted == '\0')
        return 0;

    const size_t n = strlen (path), w = strlen (wanted);
    return n >= w && strcmp (path + n - w, wanted) == 0 && (n == w || path[n - w - 1] == '/');
}

/* The hold file's text, or an empty text when there is none (nothing is held then). */
static void readHold (const char* holdFile, char* text, size_t size)
{
    text[0] = '\0';
    FILE* f = fopen (holdFile, "re");

    if (f == NULL)
        return;

    if (fgets (text, (int) size, f) == NULL)
        text[0] = '\0';

    fclose (f);
    text[strcspn (text, "\r\n")] = '\0';
}

static int holdsThisThread (const char* rule)
{
    char name[32] = "";
    pthread_getname_np (pthread_self(), name, sizeof name);

    if (strcmp (rule, "*") == 0)
        return 1;

    if (rule[0] == '!')
        return strncmp (name, rule + 1, strlen (rule + 1)) != 0;

    return rule[0] != '\0' && strncmp (name, rule, strlen (rule)) == 0;
}

static void say (const char* text)
{
    ssize_t ignored = write (1, text, strlen (text));
    (void) ignored;
}

static void holdWhileAsked (const char* path)
{
    const char* gates = getenv ("BELVARION_TEST_HELD_OPEN_GATES");

    if (gates == NULL || ! namesTheFile (path))
        return;

    char holdFile[4096], rule[256];
    snprintf (holdFile, sizeof holdFile, "%s/hold", gates);
    readHold (holdFile, rule, sizeof rule);

    if (! holdsThisThread (rule))
        return;

    char thread[32] = "", line[4352];
    pthread_getname_np (pthread_self(), thread, sizeof thread);
    const int n = atomic_fetch_add (&heldOpens, 1) + 1;
    snprintf (line, sizeof line, "HELD_OPEN: %d held on \"%s\": %s\n", n, thread, path);
    say (line);

    struct stat st;
    const struct timespec rest = { 0, 5000000 };

    for (int waited = 0; waited < 120000 && stat (holdFile, &st) == 0; waited += 5)
        nanosleep (&rest, NULL);

    snprintf (line, sizeof line, "HELD_OPEN: %d goes on\n", n);
    say (line);
}

static mode_t modeOf (int flags, va_list args)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t) va_arg (args, int) : 0;
}

typedef int (*OpenCall) (const char*, int, ...);
typedef int (*OpenAtCall) (int, const char*, int, ...);
typedef int (*CheckedOpenCall) (const char*, int);
typedef int (*CheckedOpenAtCall) (int, const char*, int);

/* The next definition of `name` after this library: the C library's (or a sanitizer's in front of it). */
#define BELVARION_REAL(name, type) static type real = NULL; if (real == NULL) real = (type) dlsym (RTLD_NEXT, name)

int open (const char* path, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const mode_t mode = modeOf (flags, args);
    va_end (args);
    holdWhileAsked (path);
    BELVARION_REAL ("open", OpenCall);
    return real (path, flags, mode);
}

int open64 (const char* path, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const mode_t mode = modeOf (flags, args);
    va_end (args);
    holdWhileAsked (path);
    BELVARION_REAL ("open64", OpenCall);
    return real (path, flags, mode);
}

int openat (int folder, const char* path, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const mode_t mode = modeOf (flags, args);
    va_end (args);
    holdWhileAsked (path);
    BELVARION_REAL ("openat", OpenAtCall);
    return real (folder, path, flags, mode);
}

int openat64 (int folder, const char* path, int flags, ...)
{
    va_list args;
    va_start (args, flags);
    const mode_t mode = modeOf (flags, args);
    va_end (args);
    holdWhileAsked (path);
    BELVARION_REAL ("openat64", OpenAtCall);
    return real (folder, path, flags, mode);
}

/* The forms a fortified build calls. */
int __open_2 (const char* path, int flags)
{
    holdWhileAsked (path);
    BELVARION_REAL ("__open_2", CheckedOpenCall);
    return real (path, flags);
}

int __open64_2 (const char* path, int flags)
{
    holdWhileAsked (path);
    BELVARION_REAL ("__open64_2", CheckedOpenCall);
    return real (path, flags);
}

int __openat_2 (int folder, const char* path, int flags)
{
    holdWhileAsked (path);
    BELVARION_REAL ("__openat_2", CheckedOpenAtCall);
    return real (folder, path, flags);
}

int __openat64_2 (int folder, const char* path, int flags)
{
    holdWhileAsked (path);
    BELVARION_REAL ("__openat64_2", CheckedOpenAtCall);
    return real (folder, path, flags);
}
