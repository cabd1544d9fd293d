// Program entry: the game runs from its manifest, and the program's exit
// status tells whether start-up succeeded.
#include "scenes/TarnwoodMain.h"

int main()
{
    Ov2::gApplication = std::make_shared<TarnwoodMain>("properties/application.xml");
    const int status = Ov2::gApplication->Run();
    // The global is emptied before the application goes, so that code run
    // by its destructor finds no application.
    std::shared_ptr<Ov2::Application> application = std::move(Ov2::gApplication);
    application.reset();
    return status;
}
