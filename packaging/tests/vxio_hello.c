/* Built against the installed library with pkg-config: reads the device type from a simulator. */
#include <stdio.h>
#include <stdlib.h>
#include <vxio.h>
int main(int argc, char** argv) {
    unsigned char words[4] = {0};
    DLL_SetIOTimeout(5000); /* a busy machine may answer late; a missing answer still fails */
    if (argc < 2 || DLL_GetVersion() != VXIO_VERSION ||
        TCP_Open(u"127.0.0.1", (unsigned)atoi(argv[1])) != IO_OK)
        return 1;
    int n = MODBUS_Read03(1, 0, 2, words, sizeof words);
    TCP_Close();
    printf("vxio %d: %d bytes, device type %d\n", DLL_GetVersion(), n, words[0] << 8 | words[1]);
    return n == 4 ? 0 : 1;
}
