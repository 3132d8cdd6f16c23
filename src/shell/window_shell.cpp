/*
 * Drives the GTK and WebKit windows on the main thread. shell_init builds the one web context that
 * serves the application scheme through on_scheme_request; open_window adds a Window to g_windows
 * and wires its signals by label; on_destroy removes it and quits the loop once none is left.
 * Pages in channel windows send messages through the "pellux" handler to the options' on_message,
 * and those answers, like deferred scheme replies, come back from any thread through run_on_main.
 * The navigation policy keeps channel windows on application pages and sends other links to the
 * desktop's opener, and ShellWindows places these calls behind platform's WindowSystem.
 */
#include "shell/window_shell.hpp"

#include <gtk/gtk.h>
#include <jsc/jsc.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "platform/glib_handles.hpp"
#include "platform/opener.hpp"

namespace pellux::shell {

using platform::GObjectPtr;
using platform::GCharPtr;
using platform::GBytesPtr;
using platform::GReleaser;

using platform::kAppScheme;
using platform::WindowSpec;

namespace {

using ReplyPtr = std::unique_ptr<WebKitScriptMessageReply, GReleaser<webkit_script_message_reply_unref>>;

// One shell window, found by its label, which open_window keeps unique. channel marks a window
// whose page may call commands and reach deferred routes; on_navigate filters navigation only in
// windows without the channel.
struct Window {
  std::string label;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  bool channel = false;
  std::function<bool(const std::string&)> on_navigate;
  std::function<void()> on_destroyed;
};

// Main-thread state of the shell.
ShellOptions g_options;
// Created once by shell_init; every view is built on it, which is how each one reaches the same
// scheme handler.
WebKitWebContext* g_context = nullptr;
std::vector<std::unique_ptr<Window>> g_windows;
// g_ready makes shell_init run once; g_loop_running lets quit_main_loop call gtk_main_quit only
// while run_main_loop is inside gtk_main.
bool g_ready = false;
bool g_loop_running = false;

Window* find_window(std::string_view label) {
  for (auto& w : g_windows) {
    if (w->label == label) return w.get();
  }
  return nullptr;
}

// Matches the scheme followed by its colon, so a scheme that merely begins with the same letters
// does not match.
bool on_app_scheme(std::string_view uri) {
  return uri.starts_with(std::string(kAppScheme) + ":");
}

// Destroy notify for the label copies given to signal connections: each connection owns its own
// g_strdup copy.
void free_label(gpointer data, GClosure*) { g_free(data); }

// Runs the queued function once; returning G_SOURCE_REMOVE detaches the idle source, and
// delete_function then frees the function.
gboolean run_function(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_function(gpointer data) { delete static_cast<std::function<void()>*>(data); }

// ---- scheme ----

void delete_string(gpointer data) { delete static_cast<std::string*>(data); }

// The body moves into a heap string owned by the GBytes, so the memory stream reads it without a
// copy and delete_string frees it along with the bytes; the response length is the body's byte
// count.
void finish_scheme_request(WebKitURISchemeRequest* request, SchemeResponse answer) {
  auto* owned = new std::string(std::move(answer.body));
  GBytesPtr bytes(g_bytes_new_with_free_func(owned->data(), owned->size(), delete_string, owned));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(g_bytes_get_size(bytes.get()))));
  webkit_uri_scheme_response_set_status(response.get(), answer.status, nullptr);
  webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  // set_http_headers replaces the content type set above, so it is repeated here.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  if (answer.no_store) soup_message_headers_append(headers, "Cache-Control", "no-store");
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

// A request answered later: finished on the main thread once answered, or with 503 should the
// route drop it unanswered, so the page's fetch never stays pending.
struct DeferredRequest {
  WebKitURISchemeRequest* request;  // a reference of ours
  // The first answer flips this with exchange, so a second answer is ignored and the destructor
  // knows not to finish the request again.
  std::atomic<bool> answered{false};

  explicit DeferredRequest(WebKitURISchemeRequest* r) : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(r))) {}
  DeferredRequest(const DeferredRequest&) = delete;
  DeferredRequest& operator=(const DeferredRequest&) = delete;
  // Runs when the answer callback and the route's holders have all released it, or at once when
  // the route declines. The reference is released on the main thread; a request no one answered
  // first gets the 503.
  ~DeferredRequest() {
    WebKitURISchemeRequest* r = request;
    bool unanswered = !answered.load();
    run_on_main([r, unanswered] {
      GObjectPtr<WebKitURISchemeRequest> owned(r);
      if (unanswered) finish_scheme_request(r, {"Aucune réponse.", "text/plain; charset=utf-8", 503, true});
    });
  }
};

// Whether the request comes from a window of ours that has the channel: only those may reach the
// routes answered later.
bool from_channel_window(WebKitURISchemeRequest* request) {
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  for (auto& w : g_windows) {
    if (w->view == view) return w->channel;
  }
  return false;
}

// Turns the URI into a path and query. A request from a channel window goes first to the deferred
// routes; any other request is answered at once from assets or with a 404.
void on_scheme_request(WebKitURISchemeRequest* request, gpointer) {
  std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  // "pellux://localhost/path?query#fragment" -> "/path?query"
  std::string_view rest = uri.substr(uri.find(':') + 1);
  if (rest.starts_with("//")) {
    rest.remove_prefix(2);
    size_t slash = rest.find_first_of("/?#");
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
  }
  if (size_t hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  // A rest without a leading slash gets one: "pellux:x?y" gives "/x?y".
  std::string path = rest.empty() || rest.front() != '/' ? "/" + std::string(rest) : std::string(rest);
  // Requests from views without the channel, or from views not in g_windows, never reach the
  // deferred routes.
  if (g_options.deferred_assets && from_channel_window(request)) {
    auto deferred = std::make_shared<DeferredRequest>(request);
    auto answer = [deferred](SchemeResponse response) {
      // Only the first answer counts, whichever thread sends it; the finish itself is queued to
      // the main thread.
      if (deferred->answered.exchange(true)) return;
      run_on_main([deferred, response = std::move(response)]() mutable {
        finish_scheme_request(deferred->request, std::move(response));
      });
    };
    // True means the route has taken the request: it will call answer, or drop it and let the
    // destructor send the 503.
    if (g_options.deferred_assets(path, answer)) return;
    // Marked answered so that releasing deferred here only drops its reference, instead of sending
    // a 503 on top of the reply below.
    deferred->answered = true;  // not its route: answered below
  }
  std::optional<SchemeResponse> found;
  if (g_options.assets) found = g_options.assets(path);
  // Anything assets does not return, including the case where no assets callback is set, becomes a
  // 404.
  if (!found) found = SchemeResponse{"Not Found", "text/plain", 404};
  finish_scheme_request(request, std::move(*found));
}

// ---- channel ----

}  // namespace

// Shared by every copy of a PageReply; it holds references to the reply and to the script context,
// both taken in on_script_message on the main thread.
struct PageReply::State {
  WebKitScriptMessageReply* reply = nullptr;
  JSCContext* context = nullptr;
  std::atomic<bool> answered{false};

  ~State() {
    // Release on the main thread; answer a dropped call so the page's promise settles.
    WebKitScriptMessageReply* r = reply;
    JSCContext* c = context;
    bool unanswered = !answered.load();
    run_on_main([r, c, unanswered] {
      GObjectPtr<JSCContext> owned_context(c);  // outlives the reply that belongs to it
      ReplyPtr owned_reply(r);
      if (unanswered) {
        GObjectPtr<JSCValue> v(jsc_value_new_string(c, "{\"err\":\"Aucune réponse à cette commande.\"}"));
        webkit_script_message_reply_return_value(r, v.get());
      }
    });
  }
};

void PageReply::send(std::string json_text) const {
  // Without state, or after an earlier send, this does nothing: the first send wins, and the
  // destructor then finds answered set and sends nothing.
  if (!state_ || state_->answered.exchange(true)) return;
  // The task holds the state, so the reply and the context live until the value has been returned.
  run_on_main([state = state_, text = std::move(json_text)]() mutable {
    // The static bytes borrow text, which stays alive in the lambda until the script value is
    // built; the bytes are dropped before text is cleared.
    GBytesPtr bytes(g_bytes_new_static(text.data(), text.size()));
    GObjectPtr<JSCValue> v(jsc_value_new_string_from_bytes(state->context, bytes.get()));
    bytes.reset();
    std::string().swap(text);  // the script value holds its own copy: a large answer is not held twice
    webkit_script_message_reply_return_value(state->reply, v.get());
  });
}

namespace {

gboolean on_script_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                           gpointer label_data) {
  const char* label = static_cast<const char*>(label_data);
  // The window is looked up again by the label its connection carries, so a message from a window
  // that is no longer listed is refused.
  Window* w = find_window(label);
  // Only pages served from the application scheme may call commands.
  const char* page = w && w->view ? webkit_web_view_get_uri(w->view) : nullptr;
  // Checked at the time of the message, so a page that has navigated off the application scheme
  // can no longer call commands.
  if (!w || !w->channel || !page || !on_app_scheme(page)) {
    webkit_script_message_reply_return_error_message(reply, "Appel refusé.");
    return TRUE;
  }
  PageMessage message;
  message.window_label = w->label;
  message.webview = w->view;
  // A string message passes as its text; any other value passes as its JSON form.
  GCharPtr text(jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0));
  message.body = text ? text.get() : "";

  auto state = std::make_shared<PageReply::State>();
  state->reply = webkit_script_message_reply_ref(reply);
  state->context = JSC_CONTEXT(g_object_ref(jsc_value_get_context(value)));
  // Returning TRUE keeps the reply open for later. Without on_message, page_reply's state is
  // released on return, and its destructor answers the page with the no-answer error.
  PageReply page_reply(std::move(state));
  if (g_options.on_message) {
    g_options.on_message(std::move(message), page_reply);
  }
  return TRUE;
}

// ---- windows ----

gboolean on_delete_event(GtkWidget*, GdkEvent*, gpointer label_data) {
  // The window-event handler may set prevent_close; returning TRUE then stops GTK from destroying
  // the window.
  WindowEvent event{static_cast<const char*>(label_data), WindowEventKind::CloseRequested};
  if (g_options.on_window_event) g_options.on_window_event(event);
  return event.prevent_close ? TRUE : FALSE;
}

// The Window is erased before its on_destroyed and the Destroyed event run, so neither sees the
// label as open; the callback is moved out first because erasing frees the Window.
void on_destroy(GtkWidget* widget, gpointer label_data) {
  std::string label = static_cast<const char*>(label_data);
  std::function<void()> on_destroyed;
  for (auto it = g_windows.begin(); it != g_windows.end(); ++it) {
    if ((*it)->window == widget) {
      on_destroyed = std::move((*it)->on_destroyed);
      g_windows.erase(it);
      break;
    }
  }
  if (on_destroyed) on_destroyed();
  WindowEvent event{label, WindowEventKind::Destroyed};
  if (g_options.on_window_event) g_options.on_window_event(event);
  // Destroying the last window ends the main loop.
  if (g_windows.empty()) quit_main_loop();
}

WebKitWebView* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;  // pages never open windows of their own
}

// The URIs that may load inside channel windows: application pages, plus local documents from
// about:blank, about:srcdoc, blob: and data:.
bool allowed_in_app_window(std::string_view uri) {
  return on_app_scheme(uri) || uri == "about:blank" || uri == "about:srcdoc" ||
         uri.starts_with("blob:") || uri.starts_with("data:");
}

// Refuses the navigation in the webview; an outside address opens in the desktop's handler instead.
gboolean open_outside(WebKitPolicyDecision* decision, const std::string& uri) {
  webkit_policy_decision_ignore(decision);
  // Only URLs that is_external_url accepts go to the desktop; every other refused navigation is
  // simply dropped.
  if (platform::is_external_url(uri)) (void)platform::open_url(uri);
  return TRUE;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer label_data) {
  // Response decisions keep WebKit's default handling; only navigations and new-window requests
  // are checked here.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* raw = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  std::string uri = raw ? raw : "";
  Window* w = find_window(static_cast<const char*>(label_data));
  // A view whose window is no longer listed may not navigate at all.
  if (!w) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // A link that asks for a new window goes to the desktop's browser, never to a webview.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) return open_outside(decision, uri);
  // In windows without the channel, on_navigate may refuse a URI; without that callback, every
  // navigation goes ahead.
  if (!w->channel) {
    if (w->on_navigate && !w->on_navigate(uri)) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    return FALSE;
  }
  // Application windows stay on the application's pages; outside links open in the browser.
  if (allowed_in_app_window(uri)) return FALSE;
  return open_outside(decision, uri);
}

// Automation drives the existing view of the named window instead of creating a new one; with no
// window of that label, it gets null.
WebKitWebView* on_automation_create_view(WebKitAutomationSession*, gpointer) {
  Window* driven = find_window(g_options.automation_window);
  return driven ? driven->view : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer) {
  std::unique_ptr<WebKitApplicationInfo, GReleaser<webkit_application_info_unref>> info(
      webkit_application_info_new());
  webkit_application_info_set_name(info.get(), g_options.automation_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  // Parts that are missing stay 0: "2.5" gives 2.5.0, and text that cannot be parsed gives 0.0.0.
  std::sscanf(g_options.automation_version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info.get(), static_cast<guint64>(major), static_cast<guint64>(minor),
                                      static_cast<guint64>(micro));
  webkit_automation_session_set_application_info(session, info.get());
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_view), nullptr);
}

}  // namespace

// Runs once: later calls succeed at once and keep the first options. The program name is set
// before gtk_init_check and the class after it; a failed display leaves g_ready false, so a later
// call can try again.
Status shell_init(int& argc, char**& argv, ShellOptions options) {
  if (g_ready) return {};
  if (!options.application_id.empty()) g_set_prgname(options.application_id.c_str());
  if (!gtk_init_check(&argc, &argv)) return fail("impossible d'ouvrir l'affichage graphique");
  if (!options.application_id.empty()) gdk_set_program_class(options.application_id.c_str());
  g_options = std::move(options);
  g_context = webkit_web_context_new();
  // Requests on the application scheme from every view land in on_scheme_request, and WebKit
  // treats the scheme as secure and CORS-enabled.
  webkit_web_context_register_uri_scheme(g_context, std::string(kAppScheme).c_str(), on_scheme_request,
                                         nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(g_context);
  webkit_security_manager_register_uri_scheme_as_secure(security, std::string(kAppScheme).c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, std::string(kAppScheme).c_str());
  if (g_options.automation) {
    webkit_web_context_set_automation_allowed(g_context, TRUE);
    g_signal_connect(g_context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }
  g_ready = true;
  return {};
}

bool shell_ready() { return g_ready; }

Status open_window(const WindowSpec& spec) {
  if (!g_ready) return fail("fenêtre impossible: l'interface n'est pas initialisée");
  // Labels are the windows' keys: an empty label or one already taken fails.
  if (spec.label.empty() || find_window(spec.label)) {
    return fail("fenêtre impossible: le libellé « " + spec.label + " » est déjà pris");
  }
  auto w = std::make_unique<Window>();
  w->label = spec.label;
  // Only application pages in the windows the application's rule names get the channel; a remote
  // page never does, whatever the caller asks.
  bool channel_label = g_options.channel_label && g_options.channel_label(spec.label);
  // All three must hold: the spec asks for the channel, the options' rule accepts the label, and
  // the start URL is on the application scheme. Without a rule, no window gets the channel.
  w->channel = spec.channel && channel_label && on_app_scheme(spec.url);
  w->on_navigate = spec.on_navigate;
  w->on_destroyed = spec.on_destroyed;

  GObjectPtr<WebKitUserContentManager> ucm(webkit_user_content_manager_new());
  if (w->channel) {
    // The handler gets its own label copy, freed with the connection, and finds the window by that
    // label on each message.
    g_signal_connect_data(ucm.get(), "script-message-with-reply-received::pellux", G_CALLBACK(on_script_message),
                          g_strdup(spec.label.c_str()), free_label,
                          static_cast<GConnectFlags>(0));
    webkit_user_content_manager_register_script_message_handler_with_reply(ucm.get(), "pellux", nullptr);
    if (!spec.start_script.empty()) {
      WebKitUserScript* script = webkit_user_script_new(spec.start_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(ucm.get(), script);
      webkit_user_script_unref(script);
    }
  }
  // Only the window named by automation_window is marked as controlled by automation.
  gboolean automated = g_options.automation && spec.label == g_options.automation_window;
  w->view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", g_context, "user-content-manager",
                                         ucm.get(), "is-controlled-by-automation", automated, nullptr));
  // Accelerated compositing keeps a GL compositor per page (about 110 MiB on a software GL) for a
  // page that is mostly still; WebGL canvases draw without it. Set before the page loads.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(w->view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  if (spec.background) {
    // Channels in 0..255 are scaled to GTK's 0..1: 255 gives 1.0, and 128 gives about 0.502.
    GdkRGBA color{spec.background->r / 255.0, spec.background->g / 255.0, spec.background->b / 255.0,
                  spec.background->a / 255.0};
    webkit_web_view_set_background_color(w->view, &color);
  }

  w->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(w->window), spec.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(w->window), spec.width, spec.height);
  if (spec.min_width > 0 || spec.min_height > 0) {
    GdkGeometry hints{};
    hints.min_width = spec.min_width;
    hints.min_height = spec.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(w->window), nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (spec.background) {
    // The window itself shows before the page paints: give it the page's colour too, so no light
    // frame flashes at start.
    char css[96];
    // In the CSS, red, green and blue stay integers in 0..255, while alpha becomes 0..1 with three
    // decimals.
    std::snprintf(css, sizeof css, "window { background-color: rgba(%d,%d,%d,%.3f); }", spec.background->r,
                  spec.background->g, spec.background->b, spec.background->a / 255.0);
    GObjectPtr<GtkCssProvider> provider(gtk_css_provider_new());
    gtk_css_provider_load_from_data(provider.get(), css, -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(w->window), GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  }
  gtk_container_add(GTK_CONTAINER(w->window), GTK_WIDGET(w->view));

  // Each connection gets its own label copy, so its handler finds the window by label and not by
  // pointer.
  auto connect_label = [&](gpointer instance, const char* signal, GCallback cb) {
    g_signal_connect_data(instance, signal, cb, g_strdup(spec.label.c_str()),
                          free_label, static_cast<GConnectFlags>(0));
  };
  connect_label(w->window, "delete-event", G_CALLBACK(on_delete_event));
  connect_label(w->window, "destroy", G_CALLBACK(on_destroy));
  // A page's window.close() is not connected: pages never close or hide their windows, the core does.
  connect_label(w->view, "decide-policy", G_CALLBACK(on_decide_policy));
  g_signal_connect(w->view, "create", G_CALLBACK(on_create), nullptr);

  // The pointer is taken before the move; the Window's address stays fixed because the vector
  // holds unique_ptrs.
  Window* raw = w.get();
  g_windows.push_back(std::move(w));
  webkit_web_view_load_uri(raw->view, spec.url.c_str());
  // When the window is not visible, only the view is shown, and the toplevel stays hidden until
  // show_and_focus_window shows it.
  if (spec.visible) {
    gtk_widget_show_all(raw->window);
  } else {
    gtk_widget_show(GTK_WIDGET(raw->view));
  }
  return {};
}

bool has_window(std::string_view label) { return find_window(label) != nullptr; }

// An untyped pointer to the window's WebKitWebView, or null for an unknown label.
void* window_webview(std::string_view label) {
  Window* w = find_window(label);
  return w ? w->view : nullptr;
}

bool hide_window(std::string_view label) {
  Window* w = find_window(label);
  if (!w) return false;
  gtk_widget_hide(w->window);
  return true;
}

bool show_and_focus_window(std::string_view label) {
  Window* w = find_window(label);
  if (!w) return false;
  gtk_widget_show_all(w->window);
  gtk_window_present(GTK_WINDOW(w->window));
  return true;
}

bool is_window_visible(std::string_view label) {
  Window* w = find_window(label);
  return w && gtk_widget_get_visible(w->window);
}

// Closing goes through delete-event, so the window-event handler can still keep the window open;
// destroy_window skips that step.
bool request_close_window(std::string_view label) {
  Window* w = find_window(label);
  if (!w) return false;
  gtk_window_close(GTK_WINDOW(w->window));
  return true;
}

bool destroy_window(std::string_view label) {
  Window* w = find_window(label);
  if (!w) return false;
  gtk_widget_destroy(w->window);
  return true;
}

// Runs the script only in channel windows whose current page is on the application scheme; results
// and errors are not collected.
void evaluate_in_channel_windows(const std::string& script) {
  for (auto& w : g_windows) {
    if (!w->channel) continue;
    const char* uri = webkit_web_view_get_uri(w->view);
    if (!uri || !on_app_scheme(uri)) continue;
    webkit_web_view_evaluate_javascript(w->view, script.c_str(), static_cast<gssize>(script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }
}

void run_on_main(std::function<void()> fn) {
  // Always queued, never run in place: g_main_context_invoke would run it on the calling worker
  // whenever the main thread is between loop iterations, and WebKit must only be touched from the
  // main thread. Same-priority idle sources run in the order they were added.
  std::unique_ptr<GSource, GReleaser<g_source_unref>> source(g_idle_source_new());
  g_source_set_priority(source.get(), G_PRIORITY_DEFAULT);
  // The heap copy of the function is freed by delete_function when the source is destroyed.
  g_source_set_callback(source.get(), run_function, new std::function<void()>(std::move(fn)), delete_function);
  // Once attached, the context holds the source, so releasing the local reference leaves it
  // queued.
  g_source_attach(source.get(), g_main_context_default());
}

void run_main_loop() {
  // With no window open, the loop is not started at all.
  if (g_windows.empty()) return;
  g_loop_running = true;
  gtk_main();
  g_loop_running = false;
}

void quit_main_loop() {
  // gtk_main_level keeps this from quitting when no gtk_main is running, as when a window is
  // destroyed before run_main_loop.
  if (g_loop_running && gtk_main_level() > 0) gtk_main_quit();
}

void set_default_icon_rgba(std::string_view rgba, int size) {
  // The bytes must be exactly size × size RGBA pixels, so 32 needs 4096 bytes; any other length
  // leaves the icon unchanged.
  if (size <= 0 || rgba.size() != static_cast<std::size_t>(size) * size * 4) return;
  GBytesPtr bytes(g_bytes_new(rgba.data(), rgba.size()));
  GObjectPtr<GdkPixbuf> pixbuf(
      gdk_pixbuf_new_from_bytes(bytes.get(), GDK_COLORSPACE_RGB, TRUE, 8, size, size, size * 4));
  gtk_window_set_default_icon(pixbuf.get());
}

namespace {

// The shell behind platform's window calls.
class ShellWindows final : public platform::WindowSystem {
 public:
  // Each method forwards to the free function of the same name, so both ways in share g_windows.
  Status open_window(const WindowSpec& spec) override { return shell::open_window(spec); }
  bool has_window(std::string_view label) override { return shell::has_window(label); }
  bool hide_window(std::string_view label) override { return shell::hide_window(label); }
  bool show_and_focus_window(std::string_view label) override { return shell::show_and_focus_window(label); }
  bool destroy_window(std::string_view label) override { return shell::destroy_window(label); }
  void run_on_main(std::function<void()> fn) override { shell::run_on_main(std::move(fn)); }
  void evaluate_in_channel_windows(const std::string& script) override {
    shell::evaluate_in_channel_windows(script);
  }
};

}  // namespace

// Each call returns a new adapter, and every adapter drives the same global shell state.
std::shared_ptr<platform::WindowSystem> window_system() { return std::make_shared<ShellWindows>(); }

}  // namespace pellux::shell
