/* A drag source for the drop tests: a small window that offers the files named on its command
 * line as a file list, the way a file manager does, to whatever they are dragged onto.
 *
 * When VORN_DRAG_STATE names a file, the source keeps in it what the test needs to know before
 * it moves the pointer: "ready" once its window is on the X server, then for each drag
 * "dragging", "accepted" while the window under the pointer has said it takes the drop, and
 * "dropped" or "cancelled" at its end. GTK drops a drag whose button is released before the
 * target's acceptance has reached the source, so a test releases only once it reads "accepted". */
#include <gtk/gtk.h>

static const char* state_path = NULL;
static gboolean drag_cancelled = FALSE;

static void write_state(const char* state) {
    if (state_path != NULL) g_file_set_contents(state_path, state, -1, NULL);
}

static GdkContentProvider* on_prepare(GtkDragSource* source, double x, double y, gpointer data) {
    (void)source;
    (void)x;
    (void)y;
    return gdk_content_provider_new_typed(GDK_TYPE_FILE_LIST, data);
}

static void on_selected_action(GdkDrag* drag, GParamSpec* pspec, gpointer data) {
    (void)pspec;
    (void)data;
    write_state(gdk_drag_get_selected_action(drag) != 0 ? "accepted" : "dragging");
}

/* Disconnected by its id: disconnecting by function casts a function pointer to data. */
static gulong selected_action_handler = 0;

static void forget_selected_action(GdkDrag* drag) {
    if (selected_action_handler != 0) g_signal_handler_disconnect(drag, selected_action_handler);
    selected_action_handler = 0;
}

static void on_drag_begin(GtkDragSource* source, GdkDrag* drag, gpointer data) {
    (void)source;
    (void)data;
    drag_cancelled = FALSE;
    write_state("dragging");
    selected_action_handler =
        g_signal_connect(drag, "notify::selected-action", G_CALLBACK(on_selected_action), NULL);
}

static gboolean on_drag_cancel(GtkDragSource* source, GdkDrag* drag, GdkDragCancelReason reason,
                               gpointer data) {
    (void)source;
    (void)reason;
    (void)data;
    forget_selected_action(drag);
    drag_cancelled = TRUE;
    write_state("cancelled");
    return FALSE;
}

static void on_drag_end(GtkDragSource* source, GdkDrag* drag, gboolean delete_data, gpointer data) {
    (void)source;
    (void)delete_data;
    (void)data;
    forget_selected_action(drag);
    if (!drag_cancelled) write_state("dropped");
}

/* Runs once GTK has asked the X server to map the window; the round trip makes sure the server
 * has done so before the test is told, so that its pointer presses land on this window. */
static void on_map(GtkWidget* window, gpointer data) {
    (void)data;
    gdk_display_sync(gtk_widget_get_display(window));
    write_state("ready");
}

static void on_activate(GtkApplication* app, gpointer data) {
    GtkWidget* window = gtk_application_window_new(app);
    gtk_window_set_title(GTK_WINDOW(window), "vorn drag source");
    gtk_window_set_default_size(GTK_WINDOW(window), 240, 160);
    GtkWidget* label = gtk_label_new("drag me");
    GtkDragSource* source = gtk_drag_source_new();
    gtk_drag_source_set_actions(source, GDK_ACTION_COPY);
    g_signal_connect(source, "prepare", G_CALLBACK(on_prepare), data);
    g_signal_connect(source, "drag-begin", G_CALLBACK(on_drag_begin), NULL);
    g_signal_connect(source, "drag-cancel", G_CALLBACK(on_drag_cancel), NULL);
    g_signal_connect(source, "drag-end", G_CALLBACK(on_drag_end), NULL);
    gtk_widget_add_controller(label, GTK_EVENT_CONTROLLER(source));
    gtk_window_set_child(GTK_WINDOW(window), label);
    g_signal_connect(window, "map", G_CALLBACK(on_map), NULL);
    gtk_window_present(GTK_WINDOW(window));
}

int main(int argc, char** argv) {
    state_path = g_getenv("VORN_DRAG_STATE");
    GSList* files = NULL;
    for (int i = argc - 1; i >= 1; --i)
        files = g_slist_prepend(files, g_file_new_for_path(argv[i]));
    GdkFileList* list = gdk_file_list_new_from_list(files);
    GtkApplication* app = gtk_application_new(NULL, G_APPLICATION_NON_UNIQUE);
    g_signal_connect(app, "activate", G_CALLBACK(on_activate), list);
    int status = g_application_run(G_APPLICATION(app), 1, argv);
    g_object_unref(app);
    g_slist_free_full(files, g_object_unref);
    return status;
}
