// The dialog plugin ("plugin:dialog|…"): file choosers and message boxes as GTK dialogs, modal
// to the calling window, shown without blocking the main loop. Each answers the page once:
// with the user's choice, or as cancelled when the dialog or its window goes away. A path the
// user picks is added to the file-system and local-file scopes for the rest of the run.

#include <gtk/gtk.h>

#include <optional>
#include <string>
#include <vector>

#include "shell/app.hpp"
#include "shell/base_dirs.hpp"
#include "shell/owned.hpp"
#include "shell/plugins/plugin.hpp"

namespace wisps::shell::plugins {

namespace {

using commands::Answer;
using commands::CommandError;
using nlohmann::json;

// File names on Linux may hold any bytes, and dump() throws on invalid UTF-8 by default. The
// replace handler puts U+FFFD in its place, so such a path still gets an answer, though not byte
// for byte.
Answer value(const json& v) { return {true, v.dump(-1, ' ', false, json::error_handler_t::replace), {}}; }

// Extensions are expected without their dot: extension_pattern adds one, so ".png" would only
// match names with two dots.
struct Filter {
  std::string name;
  std::vector<std::string> extensions;
};

// The defaults are what a call without options gets: one file, no filters, no starting path. The
// recursive flag counts only when opening folders.
struct ChooserOptions {
  std::string title;
  std::vector<Filter> filters;
  bool multiple = false, directory = false, recursive = false;
  std::string default_path;
};

// Being noreturn, it lets the readers below use a value right after its type check without an else
// branch.
[[noreturn]] void bad_options(const commands::Call& call, const std::string& why) {
  throw CommandError("invalid args `options` for command `" + call.command() + "`: " + why);
}

// A missing key and an explicit null both give the empty string, which callers treat as not set; a
// value of another type is refused, not converted.
std::string opt_string(const json& o, const char* key, const commands::Call& call) {
  const auto it = o.find(key);
  if (it == o.end() || it->is_null()) return {};
  if (!it->is_string()) bad_options(call, std::string("`") + key + "` must be a string");
  return it->get<std::string>();
}

// Missing and null both mean false. Numbers and strings are refused, so 1 or "true" does not pass
// for true.
bool opt_bool(const json& o, const char* key, const commands::Call& call) {
  const auto it = o.find(key);
  if (it == o.end() || it->is_null()) return false;
  if (!it->is_boolean()) bad_options(call, std::string("`") + key + "` must be a boolean");
  return it->get<bool>();
}

ChooserOptions read_options(const commands::Call& call) {
  ChooserOptions o;
  const json& args = call.args();
  const auto it = args.find("options");
  if (it == args.end() || it->is_null()) return o;
  if (!it->is_object()) bad_options(call, "expected an object");
  const json& j = *it;
  o.title = opt_string(j, "title", call);
  o.default_path = opt_string(j, "defaultPath", call);
  o.multiple = opt_bool(j, "multiple", call);
  o.directory = opt_bool(j, "directory", call);
  o.recursive = opt_bool(j, "recursive", call);
  if (const auto f = j.find("filters"); f != j.end() && !f->is_null()) {
    if (!f->is_array()) bad_options(call, "`filters` must be a list");
    for (const auto& entry : *f) {
      // The checks run in this order because contains() and the lookup of "extensions" only make
      // sense once the entry is known to be an object.
      if (!entry.is_object() || !entry.contains("extensions") || !entry["extensions"].is_array())
        bad_options(call, "each filter needs `name` and a list of `extensions`");
      Filter filter{opt_string(entry, "name", call), {}};
      for (const auto& ext : entry["extensions"]) {
        if (!ext.is_string()) bad_options(call, "filter extensions must be strings");
        filter.extensions.push_back(ext.get<std::string>());
      }
      o.filters.push_back(std::move(filter));
    }
  }
  return o;
}

// "png" -> "*.[pP][nN][gG]", so a filter does not hide "PHOTO.PNG".
std::string extension_pattern(const std::string& ext) {
  // Both an empty extension and "*" match every name, including names without a dot, which "*.*"
  // would leave out.
  if (ext == "*" || ext.empty()) return "*";
  std::string p = "*.";
  for (char ch : ext) {
    // Only ASCII letters get a two-case set, so "mp3" becomes "*.[mM][pP]3". The bytes of a
    // non-ASCII letter fall through to the last branch and match in the given case only.
    if (g_ascii_isalpha(ch)) {
      p += '[';
      p += g_ascii_tolower(ch);
      p += g_ascii_toupper(ch);
      p += ']';
    } else if (ch == '*' || ch == '?' || ch == '[' || ch == ']') {
      // Characters special to a glob are put in a set of their own to match literally: "a?"
      // becomes "*.[aA][?]", which does not accept "x.ab".
      p += '[';
      p += ch;
      p += ']';
    } else {
      p += ch;
    }
  }
  return p;
}

void apply_filters(GtkFileChooser* chooser, const std::vector<Filter>& filters) {
  for (const auto& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, f.name.c_str());
    // Patterns within one filter are alternatives: with "png" and "jpg" the filter shows files
    // that match either.
    for (const auto& ext : f.extensions) gtk_file_filter_add_pattern(filter, extension_pattern(ext).c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

// A function of its own because Owned takes the release function as a template argument; it frees
// the strings as well as the list nodes.
void free_names(GSList* names) { g_slist_free_full(names, g_free); }

// A dialog in flight: answers once, then lets go of the dialog and of the parent window.
class PendingChooser {
 public:
  // Takes over the caller's reference to the chooser but adds one of its own to the parent, which
  // may be null. The object must be created with new, since finish() deletes it.
  PendingChooser(GtkFileChooserNative* chooser, GtkWindow* parent, ShellApp* app, Reply reply, bool multiple,
                 bool recursive)
      : chooser_(chooser), parent_(parent ? add_ref(parent) : nullptr), app_(app), reply_(std::move(reply)),
        multiple_(multiple), recursive_(recursive) {
    g_signal_connect(chooser_.get(), "response", G_CALLBACK(on_response), this);
    if (parent_) parent_handler_ = g_signal_connect(parent_.get(), "destroy", G_CALLBACK(on_parent_destroyed), this);
  }

 private:
  static void on_response(GtkNativeDialog*, gint response, gpointer self) {
    auto* p = static_cast<PendingChooser*>(self);
    // Anything but acceptance, such as the cancel button or closing the dialog, answers null.
    // finish() deletes p, so nothing may use it afterwards.
    p->finish(response == GTK_RESPONSE_ACCEPT ? p->picked() : json(nullptr));
  }

  static void on_parent_destroyed(GtkWidget*, gpointer self) {
    auto* p = static_cast<PendingChooser*>(self);
    // Hiding comes first: GTK emits no "response" for a dialog hidden this way, so finish() cannot
    // run a second time on a deleted object.
    gtk_native_dialog_hide(GTK_NATIVE_DIALOG(p->chooser_.get()));
    p->finish(nullptr);
  }

  json picked() {
    const Owned<GSList, free_names> names(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser_.get())));
    json paths = json::array();
    for (GSList* n = names.get(); n; n = n->next) {
      const std::string path = static_cast<const char*>(n->data);
      // Both scopes admit the path before the reply goes out, so the page can use it as soon as it
      // has the answer.
      app_->fs_scope().allow_picked(path, recursive_);
      app_->asset_scope().allow_picked(path, recursive_);
      paths.push_back(path);
    }
    // The shape follows the request, not the number of picks: with multiple set, one file still
    // answers as a list of one. Without it the answer is a plain string. No picks give null in
    // both cases.
    if (multiple_) return paths.empty() ? json(nullptr) : paths;
    return paths.empty() ? json(nullptr) : paths.front();
  }

  void finish(const json& answer) {
    // Both handlers hold this object as their data, so they are disconnected before it is deleted;
    // otherwise a parent window destroyed later would call into freed memory. The deletion comes
    // last because the reply is a member.
    g_signal_handlers_disconnect_by_data(chooser_.get(), this);
    if (parent_) g_signal_handler_disconnect(parent_.get(), parent_handler_);
    reply_(value(answer));
    delete this;
  }

  Owned<GtkFileChooserNative> chooser_;
  // Keeps the window object valid until finish() has disconnected from it, even when the window is
  // being destroyed.
  Owned<GtkWindow> parent_;
  ShellApp* app_;
  Reply reply_;
  bool multiple_, recursive_;
  gulong parent_handler_ = 0;
};

void set_default_path(GtkFileChooser* chooser, const std::string& path, bool saving) {
  // Without a folder of its own a chooser opens in the process's working folder.
  if (saving || !path.empty()) gtk_file_chooser_set_current_folder(chooser, chooser_start_folder(path).c_str());
  // An existing folder is fully handled by the line above, and an empty path names no file to
  // propose or select.
  if (path.empty() || g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) return;
  g_autofree gchar* base = g_path_get_basename(path.c_str());
  // When saving, the name is proposed even if no such file exists: "/tmp/a.txt" fills in "a.txt".
  // When opening, only an existing file is selected. "." and "/" are what GLib returns for paths
  // without a usable last part.
  if (saving && base && std::string(base) != "." && std::string(base) != "/")
    gtk_file_chooser_set_current_name(chooser, base);
  else if (!saving && g_file_test(path.c_str(), G_FILE_TEST_EXISTS))
    gtk_file_chooser_set_filename(chooser, path.c_str());
}

// Self-test runs cannot click in a file chooser: with WISPS_SELF_TEST and WISPS_SELF_TEST_PICKS set,
// each open dialog answers the next line of that file instead (an empty line or none: cancelled),
// and the path joins the scopes exactly as a path picked by hand does.
std::optional<json> self_test_pick(ShellApp* app) {
  const char* file = g_getenv("WISPS_SELF_TEST_PICKS");
  // No value means that the real dialog should be shown, whereas a JSON null, returned further
  // down, is itself an answer: cancelled.
  if (!g_getenv("WISPS_SELF_TEST") || !file || !*file) return std::nullopt;
  // Only the position lasts between calls; the file is read again each time. With the lines "/a",
  // "" and "/b", the first call answers "/a", the second is cancelled, the third answers "/b" and
  // later ones are cancelled.
  static std::size_t next = 0;
  g_autofree gchar* text = nullptr;
  std::vector<std::string> lines;
  if (g_file_get_contents(file, &text, nullptr, nullptr)) {
    g_auto(GStrv) parts = g_strsplit(text, "\n", -1);
    for (gchar** p = parts; *p; ++p) lines.emplace_back(*p);
  }
  const std::string path = next < lines.size() ? lines[next] : std::string();
  // The position moves on even when the file could not be read or the line was empty, so each call
  // uses up one line.
  ++next;
  if (path.empty()) return json(nullptr);
  app->fs_scope().allow_picked(path, false);
  app->asset_scope().allow_picked(path, false);
  return json(path);
}

void start_chooser(const OpContext& c, Reply reply, bool saving) {
  // Options are read before anything is shown or answered, so a malformed call throws with the
  // reply unused and no line of the picks file consumed.
  const ChooserOptions o = read_options(c.call);
  // Only a plain single-file open uses up a line of the picks file; saving, folder and multiple
  // choosers pass it by.
  if (!saving && !o.directory && !o.multiple) {
    if (auto picked = self_test_pick(c.app)) {
      reply(value(*picked));
      return;
    }
  }
  // A self-test cannot click a native dialog: in self-test mode a path named by
  // WISPS_SELF_TEST_FILE_CHOICE answers every file dialog, taken as if the user had picked it.
  const char* choice = g_getenv("WISPS_SELF_TEST") ? g_getenv("WISPS_SELF_TEST_FILE_CHOICE") : nullptr;
  if (choice && *choice && !o.directory && !o.multiple) {
    if (!saving) {
      c.app->fs_scope().allow_picked(choice, false);
      c.app->asset_scope().allow_picked(choice, false);
    }
    reply(value(json(choice)));
    return;
  }
  // Without a calling window the chooser has no parent, and PendingChooser then watches only the
  // chooser itself.
  GtkWindow* parent = c.window ? c.window->gtk() : nullptr;
  const GtkFileChooserAction action = saving        ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : o.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                    : GTK_FILE_CHOOSER_ACTION_OPEN;
  const std::string title = !o.title.empty() ? o.title : saving ? "Save File" : o.directory ? "Open Folder" : "Open File";
  GtkFileChooserNative* chooser =
      gtk_file_chooser_native_new(title.c_str(), parent, action, saving ? "_Save" : "_Open", "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(chooser);
  // picked() reads file names, which only local files have.
  gtk_file_chooser_set_local_only(fc, TRUE);
  if (saving) {
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
  } else {
    // GTK does not allow multiple selection in a save chooser, so it is set only here.
    gtk_file_chooser_set_select_multiple(fc, o.multiple);
  }
  apply_filters(fc, o.filters);
  set_default_path(fc, o.default_path, saving);
  // Created before the dialog is shown, so its handlers are in place for the first response. The
  // flags are masked because a page may send them with any call: a save with multiple set must
  // still answer one string, and recursive has a meaning only for a chosen folder.
  new PendingChooser(chooser, parent, c.app, std::move(reply), !saving && o.multiple, !saving && o.directory && o.recursive);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// The set of buttons also decides the answer and the icon: ok answers null and defaults to the
// information icon, while the other two answer a boolean and default to the question icon.
enum class Buttons { ok, yes_no, ok_cancel };

// A message box; the answer is whether the user accepted (message boxes answer null).
void start_message(const OpContext& c, Reply reply, Buttons buttons) {
  const std::string text = c.call.text("message");
  const std::string title = c.call.opt_text("title").value_or("");
  const std::string kind = c.call.opt_text("kind").value_or("");
  GtkMessageType type = buttons == Buttons::ok ? GTK_MESSAGE_INFO : GTK_MESSAGE_QUESTION;
  if (kind == "info") type = GTK_MESSAGE_INFO;
  else if (kind == "warning") type = GTK_MESSAGE_WARNING;
  else if (kind == "error") type = GTK_MESSAGE_ERROR;
  else if (!kind.empty())
    throw CommandError("invalid args `kind` for command `" + c.call.command() + "`: expected info, warning or error");
  const auto label = [&](const char* key, const char* fallback) { return c.call.opt_text(key).value_or(fallback); };

  GtkWindow* parent = c.window ? c.window->gtk() : nullptr;
  // The text goes through "%s" because the argument is a printf format: a message such as "50%
  // done" would otherwise be read as a conversion. No stock buttons are used, since the page may
  // supply its own labels.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type, GTK_BUTTONS_NONE, "%s", text.c_str());
  if (!title.empty()) gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  switch (buttons) {
    case Buttons::ok:
      gtk_dialog_add_button(GTK_DIALOG(dialog), label("okLabel", "_OK").c_str(), GTK_RESPONSE_ACCEPT);
      break;
    case Buttons::yes_no:
      gtk_dialog_add_button(GTK_DIALOG(dialog), label("noLabel", "_No").c_str(), GTK_RESPONSE_REJECT);
      gtk_dialog_add_button(GTK_DIALOG(dialog), label("yesLabel", "_Yes").c_str(), GTK_RESPONSE_ACCEPT);
      break;
    case Buttons::ok_cancel:
      gtk_dialog_add_button(GTK_DIALOG(dialog), label("cancelLabel", "_Cancel").c_str(), GTK_RESPONSE_REJECT);
      gtk_dialog_add_button(GTK_DIALOG(dialog), label("okLabel", "_OK").c_str(), GTK_RESPONSE_ACCEPT);
      break;
  }
  // Makes Enter accept, in all three sets of buttons.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);

  // The reply lives with the dialog: "response" answers, "destroy" (also when the parent
  // window goes) answers as cancelled if nothing has yet, then lets the reply go.
  struct Pending {
    Reply reply;
    bool message_only;
    bool answered = false;
    void answer(bool accepted) {
      if (answered) return;
      // Set before the reply is called, so an answer arriving while the reply runs is already
      // ignored.
      answered = true;
      reply(value(message_only ? json(nullptr) : json(accepted)));
    }
  };
  auto* pending = new Pending{std::move(reply), buttons == Buttons::ok};
  g_signal_connect(dialog, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer p) {
                     static_cast<Pending*>(p)->answer(response == GTK_RESPONSE_ACCEPT);
                     // Destroying the dialog fires the "destroy" handler below, whose
                     // answer(false) then does nothing because the choice has already been
                     // recorded.
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   pending);
  // The closure's release function frees the Pending object, not the handler's body, so it
  // outlives the handler's own run. The "response" handler shares the pointer without owning it,
  // so only this connection may free it.
  g_signal_connect_data(dialog, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer p) {
                          static_cast<Pending*>(p)->answer(false);
                        }),
                        pending, +[](gpointer p, GClosure*) { delete static_cast<Pending*>(p); }, GConnectFlags(0));
  gtk_widget_show(dialog);
}

}  // namespace

// Five commands share two functions: open and save differ by the saving flag, while message, ask
// and confirm differ by their buttons. Each lambda moves its reply on, because the answer comes
// after the handler has returned.
void add_dialog_ops(commands::Registry& registry) {
  Ops t(registry);
  t["plugin:dialog|open"] = deferred([](const OpContext& c, Reply r) { start_chooser(c, std::move(r), false); });
  t["plugin:dialog|save"] = deferred([](const OpContext& c, Reply r) { start_chooser(c, std::move(r), true); });
  t["plugin:dialog|message"] = deferred([](const OpContext& c, Reply r) { start_message(c, std::move(r), Buttons::ok); });
  t["plugin:dialog|ask"] = deferred([](const OpContext& c, Reply r) { start_message(c, std::move(r), Buttons::yes_no); });
  t["plugin:dialog|confirm"] =
      deferred([](const OpContext& c, Reply r) { start_message(c, std::move(r), Buttons::ok_cancel); });
}

}  // namespace wisps::shell::plugins
