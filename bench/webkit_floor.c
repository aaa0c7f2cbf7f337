/* The floor under the viewer's start-up: the least a WebKitGTK 6.0 program does to put one WebGL
 * frame on screen. It opens a 1200x800 window holding a web view (its own context, an ephemeral
 * session, as the viewer has), loads a page that compiles one shader program and draws one
 * triangle in its first animation frame, then prints, as one JSON line, the wall-clock times in
 * milliseconds since the epoch of: the window's first paint, the page loaded, the page's first
 * contentful paint and that WebGL frame drawn; and ends, or with --stay keeps its window until it
 * is ended (so that the benchmark can see the frame reach the screen). The benchmark subtracts the
 * time it started the process, as it does for the viewer's marks. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit/webkit.h>

static const char PAGE[] =
    "<!doctype html><html><body style='margin:0'><canvas id='c' style='width:100vw;"
    "height:100vh;display:block'></canvas><script>\n"
    "const canvas = document.getElementById('c');\n"
    "canvas.width = innerWidth; canvas.height = innerHeight;\n"
    "const gl = canvas.getContext('webgl2');\n"
    "function shader(type, text) {\n"
    "  const s = gl.createShader(type); gl.shaderSource(s, text); gl.compileShader(s); return s;\n"
    "}\n"
    "const program = gl.createProgram();\n"
    "gl.attachShader(program, shader(gl.VERTEX_SHADER, '#version 300 es\\n"
    "in vec2 p; void main() { gl_Position = vec4(p, 0.0, 1.0); }'));\n"
    "gl.attachShader(program, shader(gl.FRAGMENT_SHADER, '#version 300 es\\n"
    "precision mediump float; out vec4 c; void main() { c = vec4(0.8, 0.5, 0.2, 1.0); }'));\n"
    "gl.linkProgram(program);\n"
    "gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());\n"
    "gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([-0.5, -0.5, 0.5, -0.5, 0, 0.5]),"
    " gl.STATIC_DRAW);\n"
    "requestAnimationFrame(() => {\n"
    "  gl.useProgram(program);\n"
    "  gl.enableVertexAttribArray(0);\n"
    "  gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);\n"
    "  gl.clearColor(0.1, 0.1, 0.12, 1); gl.clear(gl.COLOR_BUFFER_BIT);\n"
    "  gl.drawArrays(gl.TRIANGLES, 0, 3);\n"
    "  const drawn = performance.timeOrigin + performance.now();\n"
    "  const linked = gl.getProgramParameter(program, gl.LINK_STATUS);\n"
    "  const report = () => {\n"
    "    const paint = performance.getEntriesByName('first-contentful-paint')[0];\n"
    "    document.title = 'drawn ' + JSON.stringify({ drawn, linked,\n"
    "      paint: paint ? performance.timeOrigin + paint.startTime : null });\n"
    "  };\n"
    "  requestAnimationFrame(() => setTimeout(report, 50));\n"
    "});\n"
    "</script></body></html>";

static double window_ms = 0, loaded_ms = 0;
static int done = 0;

static double now_ms(void) { return (double)g_get_real_time() / 1000.0; }

static void on_after_paint(GdkFrameClock *clock, gpointer data) {
    if (window_ms == 0) window_ms = now_ms();
    g_signal_handlers_disconnect_by_func(clock, (gpointer)on_after_paint, data);
}

static void on_realize(GtkWidget *window, gpointer data) {
    GdkSurface *surface = gtk_native_get_surface(GTK_NATIVE(window));
    g_signal_connect_after(gdk_surface_get_frame_clock(surface), "after-paint",
                           G_CALLBACK(on_after_paint), data);
}

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
    (void)view, (void)data;
    if (event == WEBKIT_LOAD_FINISHED && loaded_ms == 0) loaded_ms = now_ms();
}

static void on_title(WebKitWebView *view, GParamSpec *spec, gpointer data) {
    (void)spec, (void)data;
    const char *title = webkit_web_view_get_title(view);
    if (title == NULL || strncmp(title, "drawn ", 6) != 0) return;
    printf("{\"window\": %.1f, \"page\": %.1f, \"page_marks\": %s}\n", window_ms, loaded_ms,
           title + 6);
    fflush(stdout);
    done = 1;
}

int main(int argc, char **argv) {
    const int stay = argc > 1 && strcmp(argv[1], "--stay") == 0;
    gtk_init();
    GtkWidget *window = gtk_window_new();
    gtk_window_set_title(GTK_WINDOW(window), "WebKitGTK floor");
    gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);

    WebKitWebContext *context = webkit_web_context_new();
    WebKitNetworkSession *session = webkit_network_session_new_ephemeral();
    GtkWidget *view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "network-session", session, NULL));
    gtk_window_set_child(GTK_WINDOW(window), view);
    g_signal_connect(window, "realize", G_CALLBACK(on_realize), NULL);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
    g_signal_connect(view, "notify::title", G_CALLBACK(on_title), NULL);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), PAGE, "about:blank");
    gtk_window_present(GTK_WINDOW(window));

    while (!done || stay) g_main_context_iteration(NULL, TRUE);
    gtk_window_destroy(GTK_WINDOW(window));
    g_object_unref(session);
    g_object_unref(context);
    return 0;
}
