// A keyboard for the end-to-end tests on a Wayland compositor: one virtual
// keyboard (the wlroots virtual-keyboard protocol, which sway offers) made
// at start and kept until standard input ends, so the application sees one
// keyboard from the start, as a user's. Its keymap is the xkb layout named
// on the command line ("cz", "us"), and it sends the Linux key numbers of
// that layout's keys, as a real keyboard's driver does: the application
// finds the keys' places as on a real keyboard.
//
//   virtualkeyboard LAYOUT      then on standard input, one command a line:
//   down KEY, up KEY            KEY a keysym name (Return, F4, space, f),
//                               ctrl, alt or shift, or one character the
//                               layout types (its Shift or AltGr is pressed
//                               and let go around it, as hands do)
//   sleep MS
//   sync                        answers "ok" once all before it is sent
//
// It says "ready" when the keyboard exists, and ends at the end of input.
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The protocol's two interfaces, written out as wayland-scanner would: the
// compositor's side is all there is to it, so no XML is needed here.
extern const wl_interface keyboardinterface;
const wl_interface* createtypes[] = {&wl_seat_interface, &keyboardinterface};
const wl_interface* nulltypes[] = {nullptr, nullptr, nullptr, nullptr};
const wl_message managerrequests[] = {{"create_virtual_keyboard", "on", createtypes}};
const wl_interface managerinterface = {"zwp_virtual_keyboard_manager_v1", 1, 1, managerrequests, 0, nullptr};
const wl_message keyboardrequests[] = {
    {"keymap", "uhu", nulltypes}, {"key", "uuu", nulltypes}, {"modifiers", "uuuu", nulltypes}, {"destroy", "", nulltypes}};
const wl_interface keyboardinterface = {"zwp_virtual_keyboard_v1", 1, 4, keyboardrequests, 0, nullptr};
enum : std::uint32_t { keymaprequest = 0, keyrequest = 1, modifiersrequest = 2, destroyrequest = 3 };

struct globals {
  wl_seat* seat = nullptr;
  wl_proxy* manager = nullptr;
};

void onglobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
  auto* g = static_cast<globals*>(data);
  if (std::strcmp(interface, wl_seat_interface.name) == 0 && g->seat == nullptr)
    g->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  else if (std::strcmp(interface, managerinterface.name) == 0)
    g->manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &managerinterface, 1));
}
void onglobalremove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener registrylistener = {onglobal, onglobalremove};

struct keyboard {
  wl_display* display;
  wl_proxy* proxy;
  xkb_keymap* keymap;
  xkb_state* state;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  std::uint32_t now() const {
    return std::uint32_t(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
  }

  // One key, by its xkb keycode (the Linux key number plus 8); the
  // modifiers follow, as the compositor takes them from the client.
  void send(xkb_keycode_t code, bool down) {
    xkb_state_update_key(state, code, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    wl_proxy_marshal(proxy, keyrequest, now(), std::uint32_t(code - 8), std::uint32_t(down ? 1 : 0));
    wl_proxy_marshal(proxy, modifiersrequest, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
                     xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
                     xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
                     xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
    wl_display_flush(display);
  }

  // The key and level of the first layout that type sym, lowest level first.
  bool find(xkb_keysym_t sym, xkb_keycode_t& code, xkb_level_index_t& level) const {
    for (xkb_level_index_t l = 0; l < 4; ++l)
      for (xkb_keycode_t c = xkb_keymap_min_keycode(keymap); c <= xkb_keymap_max_keycode(keymap); ++c) {
        const xkb_keysym_t* syms = nullptr;
        const int n = xkb_keymap_key_get_syms_by_level(keymap, c, 0, l, &syms);
        for (int i = 0; i < n; ++i)
          if (syms[i] == sym) {
            code = c;
            level = l;
            return true;
          }
      }
    return false;
  }

  // The modifier keys that reach a level of a key (Shift, AltGr).
  std::vector<xkb_keycode_t> levelkeys(xkb_keycode_t code, xkb_level_index_t level) const {
    std::vector<xkb_keycode_t> keys;
    if (level == 0) return keys;
    xkb_mod_mask_t masks[4];
    if (xkb_keymap_key_get_mods_for_level(keymap, code, 0, level, masks, 4) < 1) return keys;
    const struct {
      const char* mod;
      xkb_keysym_t key;
    } modkeys[] = {{XKB_MOD_NAME_SHIFT, XKB_KEY_Shift_L}, {"Mod5", XKB_KEY_ISO_Level3_Shift}};
    for (const auto& m : modkeys) {
      const xkb_mod_index_t index = xkb_keymap_mod_get_index(keymap, m.mod);
      xkb_keycode_t modcode = 0;
      xkb_level_index_t modlevel = 0;
      if (index != XKB_MOD_INVALID && (masks[0] & (1u << index)) && find(m.key, modcode, modlevel))
        keys.push_back(modcode);
    }
    return keys;
  }
};

xkb_keysym_t keysymof(const std::string& name) {
  if (name == "ctrl") return XKB_KEY_Control_L;
  if (name == "alt") return XKB_KEY_Alt_L;
  if (name == "shift") return XKB_KEY_Shift_L;
  if (name.size() > 1) {
    xkb_keysym_t sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_NO_FLAGS);
    if (sym == XKB_KEY_NoSymbol) sym = xkb_keysym_from_name(name.c_str(), XKB_KEYSYM_CASE_INSENSITIVE);
    if (sym != XKB_KEY_NoSymbol) return sym;
  }
  // One character, in UTF-8.
  std::uint32_t cp = 0;
  const auto* s = reinterpret_cast<const unsigned char*>(name.c_str());
  if (s[0] < 0x80) cp = s[0];
  else if ((s[0] & 0xE0) == 0xC0 && name.size() == 2) cp = ((s[0] & 0x1Fu) << 6) | (s[1] & 0x3Fu);
  else if ((s[0] & 0xF0) == 0xE0 && name.size() == 3)
    cp = ((s[0] & 0x0Fu) << 12) | ((s[1] & 0x3Fu) << 6) | (s[2] & 0x3Fu);
  return cp != 0 ? xkb_utf32_to_keysym(cp) : XKB_KEY_NoSymbol;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: virtualkeyboard LAYOUT\n");
    return 2;
  }
  wl_display* display = wl_display_connect(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "virtualkeyboard: no Wayland display\n");
    return 1;
  }
  globals g;
  wl_registry* registry = wl_display_get_registry(display);
  wl_registry_add_listener(registry, &registrylistener, &g);
  wl_display_roundtrip(display);
  if (g.seat == nullptr || g.manager == nullptr) {
    std::fprintf(stderr, "virtualkeyboard: the compositor offers no seat or no virtual keyboards\n");
    return 1;
  }

  xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  const xkb_rule_names names = {"evdev", "pc105", argv[1], "", ""};
  xkb_keymap* keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (keymap == nullptr) {
    std::fprintf(stderr, "virtualkeyboard: no keymap for the layout %s\n", argv[1]);
    return 1;
  }
  char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
  const std::size_t size = std::strlen(text) + 1;
  const int fd = memfd_create("keymap", MFD_CLOEXEC);
  if (fd < 0 || ::write(fd, text, size) != ssize_t(size)) {
    std::perror("virtualkeyboard: keymap");
    return 1;
  }
  std::free(text);

  wl_proxy* proxy = wl_proxy_marshal_constructor(g.manager, 0, &keyboardinterface, g.seat, nullptr);
  wl_proxy_marshal(proxy, keymaprequest, std::uint32_t(XKB_KEYMAP_FORMAT_TEXT_V1), fd, std::uint32_t(size));
  ::close(fd);
  wl_display_roundtrip(display);
  keyboard kb{display, proxy, keymap, xkb_state_new(keymap)};
  std::cout << "ready" << std::endl;

  std::string line;
  while (std::getline(std::cin, line)) {
    const auto space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string arg = space == std::string::npos ? "" : line.substr(space + 1);
    if (verb == "sleep") {
      std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(arg)));
    } else if (verb == "sync") {
      wl_display_roundtrip(display);
      std::cout << "ok" << std::endl;
    } else if (verb == "down" || verb == "up") {
      xkb_keycode_t code = 0;
      xkb_level_index_t level = 0;
      const xkb_keysym_t sym = keysymof(arg);
      if (sym == XKB_KEY_NoSymbol || !kb.find(sym, code, level)) {
        std::cout << "error: the layout " << argv[1] << " has no key " << arg << std::endl;
        continue;
      }
      // A character of a higher level is typed with its level's keys
      // held around it, pressed before and let go after.
      const std::vector<xkb_keycode_t> mods = kb.levelkeys(code, level);
      const bool down = verb == "down";
      if (down)
        for (xkb_keycode_t m : mods) kb.send(m, true);
      kb.send(code, down);
      if (!down)
        for (auto m = mods.rbegin(); m != mods.rend(); ++m) kb.send(*m, false);
    } else if (!verb.empty()) {
      std::cout << "error: unknown command " << verb << std::endl;
    }
    if (wl_display_get_error(display) != 0) {
      std::fprintf(stderr, "virtualkeyboard: the compositor's connection broke\n");
      return 1;
    }
  }
  wl_proxy_marshal(proxy, destroyrequest);
  wl_proxy_destroy(proxy);
  wl_proxy_destroy(g.manager);
  wl_seat_destroy(g.seat);
  wl_registry_destroy(registry);
  wl_display_roundtrip(display);
  wl_display_disconnect(display);
  xkb_state_unref(kb.state);
  xkb_keymap_unref(keymap);
  xkb_context_unref(context);
  return 0;
}
