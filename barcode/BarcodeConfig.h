#pragma once
// Loading BarcodeConfig.xml from the library folder. Each thread that uses
// the library gets its own pair of settings, filled once, the first time the
// library serves that thread; the file is not read again afterwards.

#include <pugixml.hpp>

#include <cstdint>
#include <string>

#include "barcode/EymEngineConfig.h"
#include "barcode/PegasusEngineConfig.h"

inline constexpr const char* kBarcodeConfigFile = "BarcodeConfig.xml";

// The calling thread's settings.
PegasusEngineConfig& ThePegasusEngineConfig();
EymEngineConfig& TheEymEngineConfig();

// Runs LoadBarcodeConfig the first time a thread calls it; later calls do
// nothing. (The log size limit is a constant of WriteBarcodeLog.)
void StartBarcodeLibrary();

// Reads the file into the calling thread's settings. A missing or malformed
// file reads as an empty document, so every setting takes its default.
void LoadBarcodeConfig();

// Fill the thread's settings from Configure/EymBarcodeEngine and
// Configure/PegasusBarcodeEngine. A value that does not convert stops the
// filling at that setting and logs one line.
void InitEymEngineConfig(const pugi::xml_document& document);
void InitPegasusEngineConfig(const pugi::xml_document& document);

// The type number of an engine element: 0 when it has fewer than 11
// children, else the Value (default 4) of the first child whose Enabled
// (default false) is true, and 0 when none is. A missing element or
// unreadable text logs one line and gives 0.
std::int16_t GetBarcodeType(pugi::xml_node element);

// The attribute's text, or `defaultValue` when the node or the attribute is
// missing.
std::string GetAttributeValue(pugi::xml_node node, const char* name,
                              const std::string& defaultValue);
