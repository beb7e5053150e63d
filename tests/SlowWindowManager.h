// A window manager that takes its time, as real ones do while they decorate and place a window: it
// holds every request to map a window for a while before it maps it. It runs on a thread of its own
// with its own connection to the X server the tests run on.
#pragma once

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

class SlowWindowManager {
 public:
  using Clock = std::chrono::steady_clock;

  explicit SlowWindowManager(Clock::duration delay)
      : delay_(delay), connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    const uint32_t events[] = {XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT};
    // Only one client can manage the windows: this one fails when another already does.
    xcb_generic_error_t* error = xcb_request_check(
        connection_, xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, events));
    running_ = error == nullptr;
    std::free(error);
    if (running_) thread_ = std::thread([this] { Run(); });
  }

  ~SlowWindowManager() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (running_) {
      // Given back and confirmed before the connection goes: the server may see the next test's manager
      // before it notices this connection closed.
      const uint32_t none[] = {XCB_EVENT_MASK_NO_EVENT};
      std::free(xcb_request_check(
          connection_, xcb_change_window_attributes_checked(connection_, root_, XCB_CW_EVENT_MASK, none)));
    }
    xcb_disconnect(connection_);
  }

  SlowWindowManager(const SlowWindowManager&) = delete;
  SlowWindowManager& operator=(const SlowWindowManager&) = delete;

  bool Running() const { return running_; }

 private:
  struct HeldMap {
    xcb_window_t window;
    Clock::time_point due;
  };

  void Run() {
    while (!stop_) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        Handle(event);
        std::free(event);
      }
      MapWhatIsDue(Clock::now());
      xcb_flush(connection_);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Gives back what it still holds.
    MapWhatIsDue(Clock::time_point::max());
    xcb_flush(connection_);
  }

  void Handle(const xcb_generic_event_t* event) {
    switch (event->response_type & 0x7F) {
      case XCB_MAP_REQUEST:
        held_.push_back(
            {reinterpret_cast<const xcb_map_request_event_t*>(event)->window, Clock::now() + delay_});
        break;
      case XCB_CONFIGURE_REQUEST:
        Configure(*reinterpret_cast<const xcb_configure_request_event_t*>(event));
        break;
      default:
        break;
    }
  }

  // Sizes and places a window as it asks.
  void Configure(const xcb_configure_request_event_t& request) {
    uint32_t values[7];
    int count = 0;
    const uint16_t mask = request.value_mask;
    if (mask & XCB_CONFIG_WINDOW_X) values[count++] = static_cast<uint32_t>(request.x);
    if (mask & XCB_CONFIG_WINDOW_Y) values[count++] = static_cast<uint32_t>(request.y);
    if (mask & XCB_CONFIG_WINDOW_WIDTH) values[count++] = request.width;
    if (mask & XCB_CONFIG_WINDOW_HEIGHT) values[count++] = request.height;
    if (mask & XCB_CONFIG_WINDOW_BORDER_WIDTH) values[count++] = request.border_width;
    if (mask & XCB_CONFIG_WINDOW_SIBLING) values[count++] = request.sibling;
    if (mask & XCB_CONFIG_WINDOW_STACK_MODE) values[count++] = request.stack_mode;
    xcb_configure_window(connection_, request.window, mask, values);
  }

  void MapWhatIsDue(Clock::time_point now) {
    std::erase_if(held_, [&](const HeldMap& map) {
      if (map.due > now) return false;
      xcb_map_window(connection_, map.window);
      return true;
    });
  }

  const Clock::duration delay_;
  xcb_connection_t* connection_;
  xcb_window_t root_ = 0;
  bool running_ = false;
  std::atomic<bool> stop_ = false;
  std::vector<HeldMap> held_;
  std::thread thread_;
};
