// Program entry: the game runs from its manifest, and the program's exit
// status tells whether start-up succeeded.
#include "scenes/TarnwoodMain.h"

int main()
{
    return RunTarnwood(std::make_shared<TarnwoodMain>("properties/application.xml"));
}
