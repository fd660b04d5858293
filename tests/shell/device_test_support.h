// Fake display systems for the device-choice, display-settings and
// screen-choice tests.
#pragma once

#include "shell/adapters_fake.h"
#include "shell/display/device_choice.h"

namespace lumen::testing_support {

inline AdapterGuid TestGuid(uint8_t seed) {
  AdapterGuid guid{};
  for (size_t i = 0; i < guid.size(); ++i) guid[i] = static_cast<uint8_t>(seed + i);
  return guid;
}

inline FakeDeviceRow HardwareDevice() { return FakeDeviceRow{}; }

inline FakeDeviceRow SoftwareDevice() {
  FakeDeviceRow device;
  device.type = DeviceType::Software;
  device.hardwareTransformAndLighting = false;
  return device;
}

// An adapter with a 1024 x 768 desktop, the usual modes and a hardware and a software device.
inline FakeAdapterRow StandardAdapter(MonitorHandle monitor, uint8_t guidSeed) {
  FakeAdapterRow adapter;
  adapter.identifier.description = "Adapter " + std::to_string(guidSeed);
  adapter.identifier.deviceIdentifier = TestGuid(guidSeed);
  adapter.desktop = {1024, 768, 60, D3DFMT_X8R8G8B8};
  adapter.modes = FakeModes({{640, 400}, {640, 480}, {800, 600}, {1024, 768}});
  adapter.monitor = monitor;
  adapter.devices = {HardwareDevice(), SoftwareDevice()};
  return adapter;
}

// Two monitors side by side (1024 x 768 each), one adapter each.
inline void AddTwoMonitors(FakeDisplaySystem& system) {
  system.monitors = {FakeMonitor(101, 0, 0, 1024, 768, "First"), FakeMonitor(102, 1024, 0, 1024, 768, "Second")};
  system.adapters = {StandardAdapter(101, 0x10), StandardAdapter(102, 0x20)};
}

inline void AddOneMonitor(FakeDisplaySystem& system) {
  system.monitors = {FakeMonitor(101, 0, 0, 1024, 768, "Only")};
  system.adapters = {StandardAdapter(101, 0x10)};
}

inline DisplayTables Enumerate(const DeviceContext& context) {
  DisplayTables tables;
  tables.monitors = ScanMonitors(context.system);
  EnumerateDevices(context, tables);
  return tables;
}

}  // namespace lumen::testing_support
