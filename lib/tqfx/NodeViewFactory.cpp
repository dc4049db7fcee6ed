/*
 * Holds the makers that the drawing layer installs in three process-wide atomics. Each getter
 * reads only its own atomic and returns null until a maker has been installed.
 */
#include "NodeViewFactory.h"

#include <atomic>

namespace tqfx
{
namespace
{
// Each maker on its own, so that a reader never needs a lock.
std::atomic<NodeViewFactory::CompressorViewMaker> compressorViewMaker { nullptr };
std::atomic<NodeViewFactory::VolumeMeterViewMaker> volumeMeterViewMaker { nullptr };
std::atomic<NodeViewFactory::EditorMaker> parameterTreeEditorMaker { nullptr };
} // namespace

// The three are stored one after another. A reader that runs between the stores can see some new
// makers and some old ones.
void NodeViewFactory::install (const NodeViewFactory& makers)
{
    compressorViewMaker = makers.compressorView;
    volumeMeterViewMaker = makers.volumeMeterView;
    parameterTreeEditorMaker = makers.parameterTreeEditor;
}

NodeViewFactory::CompressorViewMaker NodeViewFactory::getCompressorViewMaker() noexcept
{
    return compressorViewMaker;
}

NodeViewFactory::VolumeMeterViewMaker NodeViewFactory::getVolumeMeterViewMaker() noexcept
{
    return volumeMeterViewMaker;
}

NodeViewFactory::EditorMaker NodeViewFactory::getParameterTreeEditorMaker() noexcept
{
    return parameterTreeEditorMaker;
}
} // namespace tqfx
