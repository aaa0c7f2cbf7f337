/* Watches a window on the X screen and records each new picture it shows, with the wall-clock
 * time it was seen: the way the benchmarks tell when a model's pixels reached the screen, for any
 * program alike (the viewer, the WebKitGTK floor, f3d).
 *
 *   screen-watch [--new] NAME OUTPUT [X Y WIDTH HEIGHT]
 *
 * Waits for a top-level window whose name holds NAME, then grabs its picture (or the given
 * rectangle of it) about every 5 ms. Each picture that differs from the one before is kept,
 * every second pixel across and down, in memory, and its time is printed at once; on SIGTERM or SIGINT, or once the window is
 * gone, all of them go to OUTPUT: per picture a line "<epoch ms> <width> <height>" followed by
 * width x height RGB bytes. Grabbing takes a few milliseconds of the X server's time per picture,
 * which all programs measured pay alike. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

enum { STEP = 2, MAX_PICTURES = 4000, POLL_US = 5000 };

typedef struct {
    double at_ms;
    int width, height;
    unsigned char *rgb;
} Picture;

static volatile sig_atomic_t stopping = 0;
static Picture pictures[MAX_PICTURES];
static int count = 0;

static void on_signal(int signal_number) {
    (void)signal_number;
    stopping = 1;
}

static double now_ms(void) {
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

static int ignore_errors(Display *display, XErrorEvent *event) {
    (void)display, (void)event;
    return 0;
}

/* Windows that were there before the watch began, which --new passes over. */
enum { MAX_OLD = 64 };
static Window old_windows[MAX_OLD];
static int old_count = 0;

static int is_old(Window window) {
    for (int i = 0; i < old_count; ++i)
        if (old_windows[i] == window) return 1;
    return 0;
}

static void note_old_windows(Display *display, Window parent, const char *name) {
    Window root, up, *children = NULL;
    unsigned int n = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &n)) return;
    for (unsigned int i = 0; i < n; ++i) {
        char *title = NULL;
        if (XFetchName(display, children[i], &title) && title && strstr(title, name) &&
            old_count < MAX_OLD)
            old_windows[old_count++] = children[i];
        if (title) XFree(title);
        note_old_windows(display, children[i], name);
    }
    if (children) XFree(children);
}

static Window find_window(Display *display, Window parent, const char *name) {
    Window root, up, *children = NULL;
    unsigned int n = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &n)) return 0;
    Window found = 0;
    for (unsigned int i = n; i-- > 0 && !found;) {
        char *title = NULL;
        XWindowAttributes attributes;
        if (!is_old(children[i]) && XFetchName(display, children[i], &title) && title &&
            strstr(title, name) && XGetWindowAttributes(display, children[i], &attributes) &&
            attributes.map_state == IsViewable && attributes.width > 50)
            found = children[i];
        if (title) XFree(title);
        if (!found) found = find_window(display, children[i], name);
    }
    if (children) XFree(children);
    return found;
}

/* The picture every STEP pixels, as RGB; NULL when the window cannot be grabbed. */
static unsigned char *grab(Display *display, Window window, int x, int y, int width, int height) {
    XImage *image = XGetImage(display, window, x, y, width, height, AllPlanes, ZPixmap);
    if (!image) return NULL;
    const int w = width / STEP, h = height / STEP;
    unsigned char *rgb = malloc((size_t)w * h * 3), *out = rgb;
    for (int row = 0; row < h; ++row)
        for (int column = 0; column < w; ++column) {
            const unsigned long pixel = XGetPixel(image, column * STEP, row * STEP);
            *out++ = (pixel >> 16) & 0xff;
            *out++ = (pixel >> 8) & 0xff;
            *out++ = pixel & 0xff;
        }
    XDestroyImage(image);
    return rgb;
}

int main(int argc, char **argv) {
    const int new_only = argc > 1 && strcmp(argv[1], "--new") == 0;
    if (new_only) argv[1] = argv[0], ++argv, --argc;
    if (argc != 3 && argc != 7) {
        fprintf(stderr, "usage: %s [--new] NAME OUTPUT [X Y WIDTH HEIGHT]\n", argv[0]);
        return 2;
    }
    Display *display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "cannot open the display\n");
        return 1;
    }
    XSetErrorHandler(ignore_errors);
    signal(SIGTERM, on_signal);
    signal(SIGINT, on_signal);
    if (new_only) {
        const double until = now_ms() + 10000;
        while (!stopping && now_ms() < until) {
            if (!find_window(display, DefaultRootWindow(display), argv[1])) break;
            usleep(POLL_US);
        }
        note_old_windows(display, DefaultRootWindow(display), argv[1]);
        /* What closed windows left on the screen goes, so that a new window shows black until
         * it paints, not an earlier run's picture. */
        const Window root = DefaultRootWindow(display);
        const int screen = DefaultScreen(display);
        GC gc = XCreateGC(display, root, 0, NULL);
        XSetForeground(display, gc, BlackPixel(display, screen));
        XFillRectangle(display, root, gc, 0, 0, DisplayWidth(display, screen),
                       DisplayHeight(display, screen));
        XFreeGC(display, gc);
        XSync(display, False);
        printf("ready\n");
        fflush(stdout);
    }
    Window window = 0;
    while (!stopping) {
        if (!window) {
            window = find_window(display, DefaultRootWindow(display), argv[1]);
            if (!window) {
                usleep(POLL_US);
                continue;
            }
        }
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display, window, &attributes) ||
            attributes.map_state != IsViewable) {
            /* A window of an earlier run that was going away: its pictures are not this run's. */
            while (count > 0) free(pictures[--count].rgb);
            window = 0;
            continue;
        }
        int x = 0, y = 0, width = attributes.width, height = attributes.height;
        if (argc == 7) {
            x = atoi(argv[3]), y = atoi(argv[4]), width = atoi(argv[5]), height = atoi(argv[6]);
            if (x + width > attributes.width || y + height > attributes.height) {
                usleep(POLL_US);
                continue;
            }
        }
        const double at = now_ms();
        unsigned char *rgb = grab(display, window, x, y, width, height);
        if (!rgb) {
            window = 0;
            continue;
        }
        const int w = width / STEP, h = height / STEP;
        const Picture *last = count ? &pictures[count - 1] : NULL;
        if (last && last->width == w && last->height == h &&
            memcmp(last->rgb, rgb, (size_t)w * h * 3) == 0) {
            free(rgb);
        } else if (count < MAX_PICTURES) {
            pictures[count++] = (Picture){at, w, h, rgb};
            printf("%.1f\n", at);
            fflush(stdout);
        } else {
            free(rgb);
        }
        usleep(POLL_US);
    }
    FILE *out = fopen(argv[2], "wb");
    if (!out) return 1;
    for (int i = 0; i < count; ++i) {
        fprintf(out, "%.1f %d %d\n", pictures[i].at_ms, pictures[i].width, pictures[i].height);
        fwrite(pictures[i].rgb, 3, (size_t)pictures[i].width * pictures[i].height, out);
    }
    fclose(out);
    XCloseDisplay(display);
    return 0;
}
