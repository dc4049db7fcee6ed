#pragma once

#include <pluginterfaces/base/ipluginbase.h>

#include <string>

/** A VST3 module (the DLL or shared object of a bundle), loaded and entered as a host does:
    Windows InitDll/ExitDll, Linux ModuleEntry/ModuleExit, then GetPluginFactory. A module that
    is missing, damaged or built for another architecture is refused with a readable reason. */
class Vst3Module
{
public:
    Vst3Module() = default;
    ~Vst3Module();

    /** Loads the module of a bundle folder (or a module file given directly). False, with
        getError() telling why, when it cannot. */
    bool load (const std::string& bundleOrFile);

    Steinberg::IPluginFactory* getFactory() const { return factory; }

    /** The factory's first audio effect class; false when it has none (or nothing is loaded). */
    bool findAudioEffectClass (Steinberg::PClassInfo& info) const;
    const std::string& getError() const { return error; }
    const std::string& getModulePath() const { return modulePath; }

    /** The module file inside a bundle folder for this platform; the path itself when it is a file. */
    static std::string findModuleFile (const std::string& bundleOrFile);

    /** Loads the system libraries that a bundle's module links directly, and keeps them for the
        rest of the process, without loading the module: a host process has them loaded already.
        Returns how many it loaded (0 when the module cannot be read). */
    static int preloadDependencies (const std::string& bundleOrFile);

private:
    bool checkBinaryFormat();
    void unload();

    void* handle = nullptr;
    bool entered = false;
    Steinberg::IPluginFactory* factory = nullptr;
    std::string modulePath, error;

    Vst3Module (const Vst3Module&) = delete;
    Vst3Module& operator= (const Vst3Module&) = delete;
};
