// The parameter upload "U61": the programmer takes its parameter table as
// checksummed parameter lines.
#pragma once

namespace devsim {

class Device;

void RegisterParamUpload(Device& device);

}  // namespace devsim
