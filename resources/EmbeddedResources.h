#pragma once

// The ZIP archive of images, fonts and the catalog, built from the resources
// folder at build time and linked into every deliverable. The bytes live for
// the whole process; read them through a stream that does not copy them.
namespace solavin2
{
const void* getResourceArchiveData() noexcept;
int getResourceArchiveSize() noexcept;
}
