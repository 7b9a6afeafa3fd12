// The process entry of the main program.
#include "copier/copier.h"
#include "host/host.h"
#include "resources/quillmar_res.h"

int main()
{
    HostInit(&resQuillmar);
    return CopierMain();
}
