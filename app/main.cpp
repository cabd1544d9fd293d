// Program entry: the application runs from its manifest, and the program's
// exit status tells whether start-up succeeded.
#include "engine/core/app/Application.h"
#include "engine/script/ObjectFactory.h"
#include "game/SpriteExt.h"

namespace {

// The engine's class names, then the game's.
class GameApplication : public Ov2::Application
{
public:
    using Ov2::Application::Application;

    void RegisterFactories() override
    {
        Ov2::Application::RegisterFactories();
        if (GetObjectFactory())
            RegisterGameFactories(*GetObjectFactory());
    }
};

} // namespace

int main()
{
    Ov2::gApplication = std::make_shared<GameApplication>("properties/application.xml");
    const int status = Ov2::gApplication->Run();
    // The global is emptied before the application goes, so that code run
    // by its destructor finds no application.
    std::shared_ptr<Ov2::Application> application = std::move(Ov2::gApplication);
    application.reset();
    return status;
}
