#pragma once

/** Constants of the product a plug-in library is built for. Each product (and each test
    executable that needs them) defines getProductInfo once. */
struct ProductInfo
{
    const char* name;         // plug-in name, e.g. "Ombrel"
    const char* presetFolder; // folder below the maker's folder that holds the product's presets
    const char* settingsName; // name of the settings file and of its folder
    const char* userGuide;    // file name of the user guide
    const char* version;      // version text
};

const ProductInfo& getProductInfo();

/** The maker's name, also the first folder below the application-data folders. */
inline constexpr const char* makerName = "Velmar Audio";
